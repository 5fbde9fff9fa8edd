#!/usr/bin/env bash
# Plays the window-check movie in deskplayer on the SDL backend under a
# private Xvfb server, after a check of the backend alone:
#   0. a native window of the SDL backend, moved and sized while hidden,
#      shows where the window system put it, with the pixels it was given,
#      and its close request ends the probe program, which then checks
#      that an X error about a window that is gone does not end it;
#   1. once the movie has stopped on its third frame, dumps the window
#      through the X server (xwd) and finds movieframes' picture of that
#      frame in it, at the scale the window shows the stage;
#   2. clicks the movie's button twice through the X server (xdotool) and
#      each time waits for the movie to show its press count, a script
#      variable, by where it moves its indicator;
#   3. asks the window to close as a window manager does, and waits for
#      deskplayer to end with exit code 0.
# Exits 77 (skipped) when Xvfb, xwd or xdotool is missing. Every step has
# a time limit, and deskplayer and Xvfb are ended on every way out.
#
#   xvfb-window-check.sh DESKPLAYER MOVIEFRAMES WINDOW_SHOT_CHECK MOVIE_WRITER CLOSE_X_WINDOW
#                        SDL_WINDOW_PROBE WORKDIR
set -u

if [ "$#" -ne 7 ]; then
  echo "usage: $0 DESKPLAYER MOVIEFRAMES WINDOW_SHOT_CHECK MOVIE_WRITER CLOSE_X_WINDOW SDL_WINDOW_PROBE WORKDIR" >&2
  exit 64
fi
deskplayer=$1 movieframes=$2 shotcheck=$3 writer=$4 closer=$5 probe=$6 work=$7

for tool in Xvfb xwd xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/test installs xvfb, x11-apps and xdotool)"
    exit 77
  fi
done

# The movie's stage and the places the checks look at, in stage pixels.
stage_width=320
button_x=240 button_y=75
indicator_y=100 indicator_first_x=30
indicator_colour=FFFFFF background_colour=306090
# Seconds each wait may take.
start_limit=10 frame_limit=15 press_limit=8 close_limit=5

rm -rf "$work" && mkdir -p "$work" || exit 1
xvfb_pid='' player_pid='' probe_pid=''
cleanup() {
  for pid in $probe_pid $player_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && { sleep 0.2; kill -9 "$pid" 2>/dev/null; }
    wait "$pid" 2>/dev/null
  done
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  if [ -s "$work/probe.log" ]; then
    echo "--- sdl_window_probe's standard error:" >&2
    tail -n 20 "$work/probe.log" >&2
  fi
  if [ -s "$work/deskplayer.log" ]; then
    echo "--- deskplayer's standard error:" >&2
    tail -n 40 "$work/deskplayer.log" >&2
  fi
  exit 1
}

"$writer" "$work/window-check.pmv" || fail "the movie was not written"

# A free display: the server picks it and writes its number.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(tail -n 5 "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 5 s"
export DISPLAY=":$(head -n 1 "$work/display")"

# The first visible window of the process $1 (named $2 in messages).
find_window() {
  local pid=$1 name=$2 found=''
  local deadline=$((SECONDS + start_limit))
  while [ -z "$found" ] && [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || fail "$name ended before its window appeared"
    found=$(timeout 5 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$found" ] || sleep 0.2
  done
  [ -n "$found" ] || fail "no $name window appeared within $start_limit s"
  echo "$found"
}

# Sends the window $1 a close request and waits for the process $2 (named
# $3) to end; fails unless it ends with exit code 0.
close_and_wait() {
  local window=$1 pid=$2 name=$3 status
  "$closer" "$window" || fail "the close request could not be sent"
  local deadline=$((SECONDS + close_limit))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$name still runs $close_limit s after its window was asked to close"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "$name ended with exit code $status after its window closed"
}

# 0. The backend alone.
SDL_VIDEODRIVER=x11 "$probe" 2>"$work/probe.log" &
probe_pid=$!
probe_window=$(find_window "$probe_pid" "sdl_window_probe") || exit 1
geometry=$(timeout 5 xdotool getwindowgeometry "$probe_window" | tr -s ' \n' ' ')
case "$geometry" in
  *"Position: 300,200 "*"Geometry: 200x100"*) ;;
  *) fail "the probe's window, moved to (300, 200) at 200 x 100 while hidden, is at: $geometry" ;;
esac
shown=''
for _ in $(seq 20); do
  if timeout 5 xwd -silent -id "$probe_window" -out "$work/probe.xwd" 2>>"$work/xwd.log"; then
    shown="$("$shotcheck" colour "$work/probe.xwd" 10 10) $("$shotcheck" colour "$work/probe.xwd" 100 50)"
    [ "$shown" = "A05020 0030C0" ] && break
  fi
  sleep 0.2
done
[ "$shown" = "A05020 0030C0" ] || fail "the probe's window shows $shown, not the A05020 frame around 0030C0"
close_and_wait "$probe_window" "$probe_pid" "sdl_window_probe"
probe_pid=''
echo "the backend's window is where it was put, shows what it was given, and closes"

DESKPLAYER_BACKEND=sdl SDL_VIDEODRIVER=x11 "$deskplayer" "$work/window-check.pmv" \
  >"$work/deskplayer.out" 2>"$work/deskplayer.log" &
player_pid=$!
window=$(find_window "$player_pid" "deskplayer") || exit 1

# Dumps the window to $work/$1.xwd.
shoot() { timeout 5 xwd -silent -id "$window" -out "$work/$1.xwd" 2>>"$work/xwd.log"; }

# 1. The stopped frame, found in the window at the window's scale. The
# stage is wider than the client area in proportion, so the window's
# width sets the scale.
offset='' scale=''
deadline=$((SECONDS + frame_limit))
while [ -z "$offset" ] && [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$player_pid" 2>/dev/null || fail "deskplayer ended while playing"
  if shoot frame && size=$("$shotcheck" size "$work/frame.xwd"); then
    width=${size% *}
    scale=$(awk -v w="$width" -v s="$stage_width" 'BEGIN { printf "%.6f", w / s }')
    if [ ! -f "$work/frames-$width/frame-0003.png" ]; then
      "$movieframes" "$work/window-check.pmv" "$work/frames-$width" --frames 3 --scale "$scale" \
        >"$work/movieframes.log" 2>&1 || fail "movieframes failed: $(cat "$work/movieframes.log")"
    fi
    offset=$("$shotcheck" match "$work/frame.xwd" "$work/frames-$width/frame-0003.png" 2>"$work/match.log")
  fi
  [ -n "$offset" ] || sleep 0.3
done
[ -n "$offset" ] || fail "the window never showed the movie's third frame: $(cat "$work/match.log" 2>/dev/null)"
left=${offset% *} top=${offset#* }
echo "the third frame is in the window at ($left, $top), scale $scale"

# A stage point as a window point.
place() { awk -v s="$scale" -v o="$2" -v p="$1" 'BEGIN { printf "%d", o + p * s + 0.5 }'; }

# 2. Presses of the button, each reported by the indicator's move to
# x = 20 + 40 * presses. The second waits past the double-click time.
# Waits until the pixel at the indicator's place for the count is its
# colour and the place of the count before is the background again.
press() {
  local count=$1 now='' was=''
  local row column before_column
  row=$(place $indicator_y "$top")
  column=$(place $((indicator_first_x + 40 * count)) "$left")
  before_column=$(place $((indicator_first_x + 40 * (count - 1))) "$left")
  timeout 5 xdotool mousemove --window "$window" "$(place $button_x "$left")" "$(place $button_y "$top")" click 1 ||
    fail "xdotool could not click the window"
  local deadline=$((SECONDS + press_limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$player_pid" 2>/dev/null || fail "deskplayer ended after click $count"
    if shoot pressed; then
      now=$("$shotcheck" colour "$work/pressed.xwd" "$column" "$row")
      was=$("$shotcheck" colour "$work/pressed.xwd" "$before_column" "$row")
      if [ "$now" = "$indicator_colour" ] && [ "$was" = "$background_colour" ]; then
        echo "press $count moved the indicator"
        return 0
      fi
    fi
    sleep 0.3
  done
  fail "after click $count the indicator's place shows $now and its place before $was" \
    "(want $indicator_colour and $background_colour)"
}
press 1
sleep 0.8
press 2

# 3. A close request, as from a window manager's close button.
close_and_wait "$window" "$player_pid" "deskplayer"
player_pid=''
echo "the closed window ended deskplayer with exit code 0"
exit 0
