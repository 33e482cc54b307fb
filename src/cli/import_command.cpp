// vorlix import [--dry-run] FILE...: merges the accounts of exports and backups into the file.
#include "cli/command.h"
#include "core/errors.h"
#include "import/account_merge.h"
#include "vault/backups.h"

// Collects the entries of all given files into one list, plans how they merge with the stored
// accounts, writes the result and reports on each entry. A file that fails does not stop the
// others from being read, but it turns the run into a preview, so nothing is written. Just before
// writing, the accounts file is read again and the plan remade if the list has changed; the report
// and exit code follow that final plan. The assertion keeps the two modules' names for the backup
// format equal, since one module writes what the other has to recognise.
static_assert(std::string_view(backups::kFormat) == account_import::kBackupFormatName);

namespace cli {
namespace {
using namespace account_import;

const QString kCommand = QStringLiteral("import");
const QString kDescription = QStringLiteral(
    "Adds the accounts of exports and backups to the accounts file, after the ones it holds.\n"
    "Reads Vorlix TXT and HTML backups, text files of otpauth:// links (one per line), transfer "
    "codes (otpauth-migration://), the plain JSON exports of Aegis, 2FAS and andOTP, and "
    "Vorlix encrypted backups (their password from --backup-password-file or the terminal).\n"
    "Prints one line per entry, STATUS<TAB>NAME<TAB>ISSUER, with STATUS one of added (with "
    "--dry-run: would-add), present, same-secret (never added here) or refused: REASON, then a "
    "summary line. Secrets are never printed.\n"
    "Exits with 0 when at least one entry was added (or would be), 1 when none was, 2 when a "
    "file could not be read (then nothing is added).");
const QString kSummary = QStringLiteral("%1 %2, %3 already present, %4 same secret, %5 refused");
const QString kNothingAdded = QStringLiteral("nothing was added, as some files could not be read");

// The verb for new entries: "added", or "would add" when nothing is written whatever the file
// holds (a dry run, or a file that could not be read).
QString addedWord(bool preview, bool line) {
    if (!preview)
        return QStringLiteral("added");
    return line ? QStringLiteral("would-add") : QStringLiteral("would add");
}

// The text after "refused: " comes from the imported entry, which is why the caller passes the
// result through oneLine before printing it.
QString statusWord(const Candidate& c, bool preview) {
    switch (c.status) {
    case Status::New:
        return addedWord(preview, true);
    case Status::Present:
        return QStringLiteral("present");
    case Status::SameSecret:
        return QStringLiteral("same-secret");
    case Status::Refused:
        return QStringLiteral("refused: ") + c.entry.reason;
    }
    return QString();
}

// Order counts, so a mere reordering makes the lists differ. The sizes are compared first because
// this form of std::equal reads as many elements from b as a holds.
bool sameList(const AccountList& a, const AccountList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The merge against the file as it is now, with same-secret entries left out: a script cannot
// answer the question they raise.
MergePlan planFor(const AccountList& accounts, const Entries& entries) {
    MergePlan plan = planMerge(accounts, entries);
    // Only the check is cleared; the entry keeps its place in the plan and so still gets its line
    // in the report.
    for (qsizetype i = 0; i < plan.size(); ++i)
        if (plan.at(i).status == Status::SameSecret)
            plan.setChecked(i, false);
    return plan;
}
} // namespace

int runImport(Context& context, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Show what would be added; change nothing."));
    parser.addOption(dryRun);
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(passwordFile);
    const QCommandLineOption backupPasswordFile(
        QStringLiteral("backup-password-file"),
        QStringLiteral("Read the password of encrypted backups from the first line of FILE "
                       "(owner-only); without it, it is asked at the terminal."),
        QStringLiteral("FILE"));
    parser.addOption(backupPasswordFile);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to import."),
                                 QStringLiteral("FILE..."));
    if (const auto stop = parseArguments(context, parser, arguments, kDescription))
        return *stop;
    const QStringList files = parser.positionalArguments();
    // Tested before the accounts file is read, so a call without files asks for no password.
    if (files.isEmpty()) {
        context.error(kCommand, QStringLiteral("no file given (see vorlix import --help)"));
        return kUnreadable;
    }

    const QString path = context.accountsPath();
    StoredAccounts stored;
    try {
        stored = readAccounts(
            path, unlockWith(context, parser.value(passwordFile), !parser.isSet(dryRun)));
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }

    Entries entries;
    QStringList entryFiles; // the file of each entry, for the notes on refusals
    bool unreadable = false;
    // Asked once, when the first encrypted backup is met.
    std::optional<vault::SecureBuffer> backupPassword;
    // readFile calls this to turn an encrypted backup into its plain bytes. Failures inside are
    // rethrown as ImportError, the one type the loop below catches; another type would leave
    // runImport instead of marking the file unreadable.
    const OpenBackup openBackup = [&](const QByteArray& bytes) {
        try {
            (void)vault::readHeader(bytes, backups::kFormat);
            // The header has been read by now, so bytes that are no backup fail without a prompt.
            // The password is kept for later files: if a second backup has a different one, it is
            // reported as wrong and nothing is added.
            if (!backupPassword)
                backupPassword = readPassword(context, parser.value(backupPasswordFile),
                                              QStringLiteral("Backup password: "));
            const vault::SecureBuffer plain = backups::open(bytes, backupPassword->bytes());
            return plain.bytes().toByteArray();
        } catch (const vault::WrongPassword&) {
            throw ImportError(QStringLiteral("Wrong password"));
        } catch (const std::exception& e) {
            throw ImportError(errorText(e));
        }
    };
    for (const QString& file : files) {
        try {
            const Input input = readFile(file, openBackup);
            // Reached only when the whole file was read, so a failing file contributes no entries.
            // The file name is stored once per entry to keep both lists in step: two entries from
            // a.txt and one from b.txt give a.txt, a.txt, b.txt, and index 2 leads to b.txt.
            entries.append(input.entries);
            for (qsizetype i = 0; i < input.entries.size(); ++i)
                entryFiles.append(file);
        } catch (const ImportError& e) {
            context.error(kCommand, file + QStringLiteral(": ") + e.message());
            unreadable = true;
        }
    }

    MergePlan plan = planFor(stored.accounts, entries);
    // Decides the wording as well as the writing: the report says "would-add" whenever the
    // accounts file is left alone for one of these two reasons.
    const bool preview = unreadable || parser.isSet(dryRun);
    const bool write = !preview && plan.counts().added > 0;
    if (write) {
        try {
            // The window may have saved since the file was read: merge with what is there now.
            const Unlock unlock = unlockWith(context, parser.value(passwordFile), true);
            // The protection from the first read is used again when there is one, so the password
            // is not asked for twice; unlock is left for a file that had none then.
            const StoredAccounts now = readAccounts(path, [&](const QByteArray& bytes) {
                return stored.protection ? stored.protection : unlock(bytes);
            });
            // The list and the plan have to be replaced together, as applyMerge combines the two.
            // An entry that was new in the first plan may be present in the second, and is then
            // reported that way.
            if (!sameList(now.accounts, stored.accounts)) {
                stored = now;
                plan = planFor(stored.accounts, entries);
            }
            writeAccounts(context, kCommand, path, applyMerge(stored.accounts, plan).accounts,
                          stored.protection);
        } catch (const std::exception& e) {
            context.error(kCommand, errorText(e));
            return kUnreadable;
        }
    }

    for (qsizetype i = 0; i < plan.size(); ++i) {
        const Candidate& c = plan.at(i);
        context.out << oneLine(statusWord(c, preview)) << u'\t' << oneLine(c.entry.name) << u'\t'
                    << oneLine(c.entry.issuer) << u'\n';
        // Refusals appear twice: as a status line in the output, and here with the file and the
        // place in it. Indexing entryFiles by i relies on the plan keeping the order of the
        // entries.
        if (c.status == Status::Refused)
            context.error(kCommand, entryFiles[i] + QStringLiteral(", ") + c.entry.where +
                                        QStringLiteral(": ") + oneLine(c.entry.reason));
    }
    const MergeCounts counts = plan.counts();
    // Each arg fills the lowest marker still open, so the order of the calls matters: 2 new and 1
    // refused entry give "2 added, 0 already present, 0 same secret, 1 refused".
    context.out << kSummary.arg(counts.added)
                       .arg(addedWord(preview, false))
                       .arg(counts.present)
                       .arg(counts.sameSecret)
                       .arg(counts.refused)
                << Qt::endl;
    if (unreadable) {
        context.error(kCommand, kNothingAdded);
        return kUnreadable;
    }
    // In a dry run the count is of entries that would be added, so a script can test for news
    // without changing the file.
    return counts.added > 0 ? kDone : kRefused;
}

} // namespace cli
