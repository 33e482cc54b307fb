// Import preview rows: read from the merge plan the model holds; ticks change the plan itself.
#include "import_preview_model.h"

#include "fixed_texts.h"

using account_import::Candidate;
using account_import::MergePlan;
using account_import::Status;

// Flat list: the rows hang under the invalid root index, and a valid parent has no children.
int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QString ImportPreviewModel::displayName(const Candidate& candidate) {
    if (!candidate.entry.name.isEmpty())
        return candidate.entry.name;
    // A refused entry may have had no name at all; a screen reader still needs a label.
    return candidate.entry.where.isEmpty() ? fixed_text::NO_NAME : candidate.entry.where;
}

QString ImportPreviewModel::statusText(const Candidate& candidate) {
    // A refusal is worded here from the entry's own reason; the other statuses bring their text
    // from the candidate.
    if (candidate.status == Status::Refused)
        return fixed_text::IMPORT_REFUSED.arg(candidate.entry.reason);
    return candidate.statusText();
}

namespace {
QString kindOf(Status status) {
    switch (status) {
    case Status::New:
        return QStringLiteral("new");
    case Status::Present:
        return QStringLiteral("present");
    case Status::SameSecret:
        return QStringLiteral("same_secret");
    case Status::Refused:
        // No default label, so a compiler that checks enum switches can point out a status added
        // later; Refused falls out to the last return.
        break;
    }
    return QStringLiteral("refused");
}
} // namespace

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
    // A valid index has no negative row, so only the upper end needs a check.
    if (!index.isValid() || index.row() >= count())
        return {};
    const Candidate& c = m_plan.at(index.row());
    switch (role) {
    case NameRole:
        return displayName(c);
    case IssuerRole:
        return c.entry.issuer;
    case StatusRole:
        return statusText(c);
    case StatusKindRole:
        return kindOf(c.status);
    case CheckedRole:
        // The same test as in recount(), so the ticks shown and checked_count agree.
        return c.checkable() && c.checked;
    case CheckableRole:
        return c.checkable();
    default:
        return {};
    }
}

bool ImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != CheckedRole)
        return false;
    return set_checked(index.row(), value.toBool());
}

QHash<int, QByteArray> ImportPreviewModel::roleNames() const {
    return {{NameRole, "name"},       {IssuerRole, "issuer"},
            {StatusRole, "status"},   {StatusKindRole, "status_kind"},
            {CheckedRole, "checked"}, {CheckableRole, "checkable"}};
}

void ImportPreviewModel::setPlan(MergePlan plan) {
    // Taken before the swap because count() reads m_plan. Replacing 5 rows by 5 others resets the
    // views but emits no countChanged.
    const int before = count();
    beginResetModel();
    m_plan = std::move(plan);
    endResetModel();
    if (count() != before)
        emit countChanged();
    recount();
}

MergePlan ImportPreviewModel::take() {
    const int before = count();
    MergePlan taken;
    beginResetModel();
    // The swap leaves an empty plan in the model and must stay between the reset calls, so that
    // views asking again after endResetModel() find 0 rows. The caller owns the old plan from here
    // on.
    std::swap(taken, m_plan);
    endResetModel();
    if (count() != before)
        emit countChanged();
    recount();
    return taken;
}

bool ImportPreviewModel::set_checked(int row, bool checked) {
    if (row < 0 || row >= count())
        return false;
    const Candidate& c = m_plan.at(row);
    if (!c.checkable())
        return false;
    // Already as asked: success, but no signal, and m_checked must not be moved a second time.
    if (c.checked == checked)
        return true;
    m_plan.setChecked(row, checked);
    // Keeps m_checked equal to what recount() would find, without a walk over the plan: with 3
    // ticked, unticking one gives 2. This holds only because rows that cannot be ticked or would
    // not change have returned above.
    m_checked += checked ? 1 : -1;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {CheckedRole});
    emit checked_countChanged();
    return true;
}

void ImportPreviewModel::recount() {
    qsizetype n = 0;
    for (const Candidate& c : m_plan.candidates())
        n += c.checkable() && c.checked ? 1 : 0;
    // Two plans with 4 ticked rows each leave the number as it was, so nothing is announced.
    if (n != m_checked) {
        m_checked = n;
        emit checked_countChanged();
    }
}
