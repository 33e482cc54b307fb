# Completion of the vorlix command line for fish.
set -l commands import list code export password backup sync

complete -c vorlix -f
complete -c vorlix -s h -l help -d 'Show the help'
complete -c vorlix -l help-all -d 'Show the help with the toolkit options'

# Without a command: the version, the commands, and links or files for the window.
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -s v -l version -d 'Show the version'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -F
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a import -d 'Add the accounts of exports and backups'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a list -d 'Print the names and issuers of the accounts'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a code -d 'Print the current code of one account'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a export -d 'Write the TXT and HTML backups'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a password -d 'Set, change or remove the password of the accounts file'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a backup -d 'Back up automatically to a folder'
complete -c vorlix -n "not __fish_seen_subcommand_from $commands" -a sync -d 'Keep devices in step through a shared folder'

complete -c vorlix -n "__fish_seen_subcommand_from $commands" -l password-file -r -F -d 'Read the password of the protected accounts file from FILE'

complete -c vorlix -n "__fish_seen_subcommand_from import" -F
complete -c vorlix -n "__fish_seen_subcommand_from import" -l dry-run -d 'Show what would be added; change nothing'
complete -c vorlix -n "__fish_seen_subcommand_from import backup export" -l backup-password-file -r -F -d 'Read the backup password from FILE'

complete -c vorlix -n "__fish_seen_subcommand_from list" -l json -d 'Print a JSON array of objects with name and issuer'

complete -c vorlix -n "__fish_seen_subcommand_from export" -l format -x -a 'txt-html encrypted aegis links printable' -d 'What to write'
complete -c vorlix -n "__fish_seen_subcommand_from export" -l dir -x -a '(__fish_complete_directories)' -d 'Write into DIR instead of the Downloads folder'

complete -c vorlix -n "__fish_seen_subcommand_from password" -l new-password-file -r -F -d 'change: read the new password from FILE'
complete -c vorlix -n "__fish_seen_subcommand_from password; and not __fish_seen_subcommand_from set change remove" -a set -d 'Protect the accounts file with a password'
complete -c vorlix -n "__fish_seen_subcommand_from password; and not __fish_seen_subcommand_from set change remove" -a change -d 'Change the password'
complete -c vorlix -n "__fish_seen_subcommand_from password; and not __fish_seen_subcommand_from set change remove" -a remove -d 'Take the protection off'

complete -c vorlix -n "__fish_seen_subcommand_from backup" -l keep -x -d 'setup: how many of the newest backups to keep'
complete -c vorlix -n "__fish_seen_subcommand_from backup; and not __fish_seen_subcommand_from setup off now status" -a setup -d 'Turn automatic backups on, into a folder'
complete -c vorlix -n "__fish_seen_subcommand_from backup; and not __fish_seen_subcommand_from setup off now status" -a off -d 'Turn automatic backups off'
complete -c vorlix -n "__fish_seen_subcommand_from backup; and not __fish_seen_subcommand_from setup off now status" -a now -d 'Write a backup now'
complete -c vorlix -n "__fish_seen_subcommand_from backup; and not __fish_seen_subcommand_from setup off now status" -a status -d 'Show the folder, the last backup and the last failure'
complete -c vorlix -n "__fish_seen_subcommand_from setup" -x -a '(__fish_complete_directories)'

complete -c vorlix -n "__fish_seen_subcommand_from sync" -l sync-password-file -r -F -d 'join: read the sync password from FILE'
complete -c vorlix -n "__fish_seen_subcommand_from sync; and not __fish_seen_subcommand_from join status now leave" -a join -d 'Turn sync on through a shared folder'
complete -c vorlix -n "__fish_seen_subcommand_from sync; and not __fish_seen_subcommand_from join status now leave" -a status -d 'Show the folder, this device and the others'
complete -c vorlix -n "__fish_seen_subcommand_from sync; and not __fish_seen_subcommand_from join status now leave" -a now -d 'Sync now'
complete -c vorlix -n "__fish_seen_subcommand_from sync; and not __fish_seen_subcommand_from join status now leave" -a leave -d 'Turn sync off'
complete -c vorlix -n "__fish_seen_subcommand_from join" -x -a '(__fish_complete_directories)'
