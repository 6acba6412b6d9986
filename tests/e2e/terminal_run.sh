# Runs inside the tmux pane: sets a known title, runs the exe with standard output in a
# file, then records the exit code, the pane title it left and the text on the pane
# (standard error stays on the terminal: sent to a file, it cost the run its console title).
case_dir=$1
out_dir=$2
printf '\033]2;untouched\033\\'
sleep 0.5
cd "$case_dir" && wine l2buildinfo.exe > "$out_dir/stdout"
rc=$?
sleep 1  # let tmux take in the title sequence
tmux display -p '#{pane_title}' > "$out_dir/title"
tmux capture-pane -p > "$out_dir/pane"
echo "$rc" > "$out_dir/rc"
