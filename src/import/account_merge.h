// Merging imported entries into an account list: never replacing, each entry with its status.
#pragma once

#include "import/account_import.h"

namespace account_import {

enum class Status {
    New,        // not in the list: added unless the user unticks it
    Present,    // equal to a record of the list, or to an earlier entry of the same import
    SameSecret, // same secret as a record (or earlier entry) with another name, issuer or settings
    Refused,    // the entry's reason says why
};

// One row of an import preview.
struct Candidate {
    Entry entry;
    Status status = Status::Refused;
    QString sameAs;       // SameSecret: the name of the record that holds the secret
    bool checked = false; // whether the entry is added; only New and SameSecret can be ticked

    bool checkable() const { return status == Status::New || status == Status::SameSecret; }
    // "new", "already present", "same secret as NAME" or the refusal's reason.
    QString statusText() const;
};

struct MergeCounts {
    qsizetype added = 0; // ticked entries
    qsizetype present = 0;
    qsizetype sameSecret = 0; // not ticked
    qsizetype refused = 0;
};

class MergePlan {
public:
    MergePlan() = default;
    MergePlan(QList<Candidate> candidates) : m_candidates(std::move(candidates)) {}

    const QList<Candidate>& candidates() const { return m_candidates; }
    qsizetype size() const { return m_candidates.size(); }
    const Candidate& at(qsizetype i) const { return m_candidates.at(i); }
    // Ticks or unticks entry `i`; false (and nothing changes) when it cannot be ticked.
    bool setChecked(qsizetype i, bool checked);

    // The records that an accept appends, in input order.
    AccountList chosen() const;
    MergeCounts counts() const;

private:
    QList<Candidate> m_candidates;
};

// Compares every entry with `existing` and with the entries before it. A stored record counts
// with its defaults (issuer "", digits 6, period 30); secrets compare as decoded bytes, so case,
// blanks and padding do not matter. New entries start ticked, same-secret ones unticked.
MergePlan planMerge(const AccountList& existing, const Entries& entries);

struct MergeResult {
    AccountList accounts;      // `existing` with the chosen records appended
    qsizetype firstAdded = -1; // index in `accounts` of the first added record, -1 when none
    qsizetype added = 0;
};
MergeResult applyMerge(const AccountList& existing, const MergePlan& plan);

} // namespace account_import
