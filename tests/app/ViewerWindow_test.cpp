// The built program on a real X server (Xvfb): the window is found by its title and shows the
// first page at fit width, with the ink where pdftoppm puts it.
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/Main.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

bool IsViewerGray(QRgb P)
{
    return std::abs(qRed(P) - 128) <= 2 && std::abs(qGreen(P) - 128) <= 2 && std::abs(qBlue(P) - 128) <= 2;
}

// The ink's bounding box within Area; the viewer's gray around the pages is no ink.
QRect InkBox(const QImage& Image, const QRect& Area)
{
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QRgb p = Image.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) < 160 && !IsViewerGray(p)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool IsPageOrViewer(QRgb P)
{
    const bool white = qRed(P) == 255 && qGreen(P) == 255 && qBlue(P) == 255;
    return white || IsViewerGray(P);
}

// The status bar of a shot: the rows at the window's foot that show the bar's own colour left of
// the size grip (past any text), up to the viewer's frame.
QRect StatusBand(const QImage& Shot)
{
    const int x = Shot.width() - 26;
    const QRgb bar = Shot.pixel(x, Shot.height() - 3);
    int top = Shot.height() - 3;
    while (top > 0 && Shot.pixel(x, top - 1) == bar)
        --top;
    // Left of the size grip.
    return QRect(QPoint(0, top), QPoint(Shot.width() - 30, Shot.height() - 1));
}

// The viewer's area of the shot: below the menu and the tool bar (whose background is neither the
// page's white nor the viewer's gray), above the status bar, left of the vertical bar.
QRect ViewerArea(const QImage& Shot)
{
    constexpr int x = 5, run = 10;
    const int bottom = StatusBand(Shot).top() - 3;
    for (int y = 0; y + run < bottom; ++y) {
        bool all = true;
        for (int k = 0; k < run && all; ++k)
            all = IsPageOrViewer(Shot.pixel(x, y + k));
        if (all)
            return QRect(QPoint(1, y), QPoint(Shot.width() - 24, bottom));
    }
    return {};
}

// How long any wait of a window test may last before it fails: long enough for two cores under the
// sanitizers with other tests beside it. Waits end at their event, so a free machine never waits it out.
// QV_WAIT (seconds) shortens it, to watch a wait fail.
int WaitSeconds()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("QV_WAIT", &ok);
    return ok && v > 0 ? v : 600;
}

// Starts an X server of its own (the display number it picked comes back through -displayfd, so
// tests side by side never take the same one), runs the script in it and ends the server.
// $1 the screen, $2 the script; the server's messages go to $DIR/xvfb.log.
const char* const kServerScript = R"sh(
rm -f "$DIR/displayfd"
mkfifo "$DIR/displayfd" || exit 70
# A server that ends side by side as this one starts on its freed number can take the new socket
# with it (its last step unlinks the socket's path): servers start and end one at a time, under a
# lock every test shares, and a display no client reaches is still given up for another server.
exec 9>>"${TMPDIR:-/tmp}/qv-xvfb-$(id -u).lock"
flock 9
# -noreset: by default the server starts over each time its last client leaves (an xdpyinfo, an
# xdotool) and drops a client that connects meanwhile: the program or the window manager starting.
for try in 1 2 3; do
  Xvfb -displayfd 3 -screen 0 "$1" -dpi 96 -nolisten tcp -noreset 3>"$DIR/displayfd" 9>&- >"$DIR/xvfb.log" 2>&1 &
  xvfb=$!
  read display <"$DIR/displayfd"
  if [ -z "$display" ]; then
    echo "the X server gave no display (see xvfb.log)" >>"$DIR/waits"
    exit 70
  fi
  xdpyinfo -display ":$display" >/dev/null 2>&1 && break
  echo "display :$display took no client (try $try)" >>"$DIR/waits"
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  [ $try -lt 3 ] || exit 70
done
flock -u 9
export DISPLAY=":$display" XAUTHORITY=
sh "$2" 9>&-
rc=$?
flock 9
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
exit $rc
)sh";

// What a failed run left behind to say why: the step that failed, each wait that ran out, the
// shots that could not be taken, the end of what the program printed and what the X server printed.
std::string WhyItFailed(const QString& Dir)
{
    std::string why;
    for (const char* name : {"failed", "waits", "import.log", "app.log", "xvfb.log"}) {
        QFile f(Dir + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            why += std::string(name) + ": " + f.readAll().right(2000).toStdString() + "\n";
    }
    return why;
}

// Runs Script (sh) inside a new Xvfb server of Screen (1280×1024 unless told) at 96 dpi, with the
// program in $VELQUOR, Dir in $DIR, a config folder of the test's own, the wait limit in $WAIT and
// the Extra variables; answers the script's exit code, -1 when it did not finish within LimitMs
// (unless told, time for several waits to run out). A failed run prints why (WhyItFailed).
// StartInServer starts it and leaves it running.
bool StartInServer(QProcess& Server, const QString& Dir, const char* Script,
                   const std::vector<std::pair<QString, QString>>& Extra = {}, const QString& Screen = "1280x1024x24")
{
    QFile script(Dir + "/run.sh");
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // After the first line: what every script may call once $id names the window.
    const QByteArray text(Script);
    const qsizetype eol = text.indexOf('\n') + 1;
    script.write(text.left(eol));
    script.write(R"sh(# Every wait below ends at its event or, WAIT seconds on, fails and says in $DIR/waits what it
# awaited and what it saw.
# shot FILE: the window as a PPM (no time stamps, so equal screens give equal files).
shot() { import -window $id "ppm:$1"; }
# black FILE: every pixel zero, as a window not painted yet on a loaded machine (the header alone
# is left when the zero bytes are taken out). Script variables are global: names here are its own.
black() { _black_bytes=$(tr -d '\000' <"$1" | wc -c); [ "$_black_bytes" -lt 32 ]; }
# differ A B: more pixels differ than a blinking text caret has, or B is no picture of A's size.
differ() {
  [ -s "$2" ] || return 0
  # Equal files are the common case of a still window; only unequal ones need counting.
  cmp -s "$1" "$2" && return 1
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{ if ($1 ~ /^[0-9.e+]+$/) exit !($1 + 0 > 48); exit 0 }'
}
# shown: the titles of the windows on the screen, for a report.
shown() { xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|'; }
# alive PID: the process runs (not gone, nor a zombie not yet reaped); ended: the program started
# last ($app) does not.
alive() { grep -qs '^State:[[:space:]]*[RSDTtWIP]' "/proc/$1/status"; }
ended() { [ -n "$app" ] && ! alive "$app"; }
# await SECONDS SEARCH...: the first window xdotool's search finds, asked every half second; a
# search that meets a window as it closes fails once and is asked again. A program that ended is
# given five seconds more, not the whole wait.
await() {
  _await_left=$(($1 * 2))
  _await_secs=$1
  shift
  while [ $_await_left -gt 0 ]; do
    _await_id=$(xdotool search "$@" 2>/dev/null | head -n 1)
    [ -n "$_await_id" ] && { echo "$_await_id"; return 0; }
    if ended && [ $_await_left -gt 10 ]; then
      echo "the program ($app) ended while a window was awaited: $*" >>"$DIR/waits"
      _await_left=10
    fi
    sleep 0.5
    _await_left=$((_await_left - 1))
  done
  echo "awaited $_await_secs s a window: $*; shown: $(shown)" >>"$DIR/waits"
  return 1
}
# gone SECONDS SEARCH...: true once xdotool's search finds no window (asked every half second).
gone() {
  _gone_left=$(($1 * 2))
  _gone_secs=$1
  shift
  while [ $_gone_left -gt 0 ]; do
    _gone_id=$(xdotool search "$@" 2>/dev/null | head -n 1)
    [ -z "$_gone_id" ] && return 0
    sleep 0.5
    _gone_left=$((_gone_left - 1))
  done
  echo "awaited $_gone_secs s the end of a window: $*; shown: $(shown)" >>"$DIR/waits"
  return 1
}
# start_wm: openbox, once it names itself on the root window; $wm is its process. One that ends
# says whether the display still answers.
start_wm() {
  openbox >"$DIR/wm.log" 2>&1 &
  wm=$!
  _wm_n=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if ! alive $wm; then
      _wm_display=no
      xdpyinfo >/dev/null 2>&1 && _wm_display=yes
      echo "the window manager ended; $DISPLAY answers: $_wm_display; wm.log: $(cat "$DIR/wm.log")" >>"$DIR/waits"
      return 1
    fi
    sleep 0.2
    _wm_n=$((_wm_n + 1))
    [ $_wm_n -lt $((WAIT * 5)) ] || { echo "awaited $WAIT s the window manager; wm.log: $(cat "$DIR/wm.log")" >>"$DIR/waits"; return 1; }
  done
}
# ready WINDOW: the window drawn and still: two shots of it in a row the same, not black. A dialog
# takes keys once it is drawn.
ready() {
  _ready_n=0
  import -window $1 "ppm:$DIR/ready.a" 2>/dev/null
  while [ $_ready_n -lt $((WAIT * 4)) ]; do
    sleep 0.25
    import -window $1 "ppm:$DIR/ready.b" 2>/dev/null
    if [ -s "$DIR/ready.b" ] && ! black "$DIR/ready.b" && ! differ "$DIR/ready.b" "$DIR/ready.a"; then
      return 0
    fi
    mv "$DIR/ready.b" "$DIR/ready.a" 2>/dev/null
    _ready_n=$((_ready_n + 1))
  done
  echo "awaited $WAIT s window $1 drawn and still; shown: $(shown)" >>"$DIR/waits"
  return 1
}
# steady PERIOD READER [ACCEPT]: READER's output once two reads PERIOD s apart agree (and ACCEPT,
# given it, takes it), within $WAIT; the last read stays in $_steady_now.
steady() {
  _steady_prev=""
  _steady_end=$(($(date +%s) + WAIT))
  while [ $(date +%s) -le $_steady_end ]; do
    _steady_now=$($2)
    if [ -n "$_steady_now" ] && [ "$_steady_now" = "$_steady_prev" ] && { [ -z "$3" ] || $3 "$_steady_now"; }; then
      echo "$_steady_now"
      return 0
    fi
    _steady_prev=$_steady_now
    sleep $1
  done
  return 1
}
geometry_now() { xdotool getwindowgeometry --shell $id 2>/dev/null; }
# steady_geometry: the window's place and size (xdotool's shell lines) once two reads agree.
steady_geometry() {
  steady 0.25 geometry_now && return 0
  echo "awaited $WAIT s a steady place of window $id; last: $_steady_now" >>"$DIR/waits"
  return 1
}
place_now() {
  echo "$(xwininfo -id $id | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width:/ {w=$NF} /^  Height:/ {h=$NF} END {print x, y, w, h}') $(xprop -id $id _NET_FRAME_EXTENTS |
    sed -n 's/.*= //p' | tr -d ',')"
}
# place [OLD]: the window's place and size on the screen and its frame's edges (left, right, top,
# bottom), once two reads half a second apart agree, the frame is known and the place is no longer OLD.
place() {
  _place_old=$1
  framed_and_moved() { [ "$1" != "$_place_old" ] && [ $(echo $1 | wc -w) -eq 8 ]; }
  steady 0.5 place_now framed_and_moved && return 0
  echo "awaited $WAIT s a steady place of window $id with its frame, unlike '$_place_old'; last: $_steady_now" >>"$DIR/waits"
  return 1
}
# popup_count: the program's windows on the screen (an open menu is one of them).
popup_count() { xdotool search --onlyvisible --pid $app 2>/dev/null | wc -l; }
# popups_at_least N SECONDS: true once the program shows N windows or more.
popups_at_least() {
  _pop_n=0
  while [ $(popup_count) -lt $1 ]; do
    sleep 0.2
    _pop_n=$((_pop_n + 1))
    [ $_pop_n -lt $(($2 * 5)) ] || { echo "awaited $2 s $1 windows of the program; shown: $(shown)" >>"$DIR/waits"; return 1; }
  done
}
# open_by_key: Ctrl+O on the window until the open dialog is up; a loaded machine may lose a
# press, so it is given again each minute.
open_by_key() {
  _open_tries=0
  while :; do
    xdotool windowfocus --sync $id
    xdotool key ctrl+o
    await 60 --onlyvisible --name "^Open$" >/dev/null && return 0
    _open_tries=$((_open_tries + 1))
    [ $_open_tries -lt $((WAIT / 60 + 1)) ] || return 1
  done
}
# open_path PATH: PATH typed into the open dialog once it is up and drawn, then Return, until the
# dialog closes: a loaded machine may lose keys of the typing, so a dialog still up a minute on
# gets the path again over what its edit holds.
open_path() {
  _open_dialog=$(await $WAIT --onlyvisible --name "^Open$") || return 1
  _open_typed=0
  while :; do
    ready $_open_dialog || return 1
    xdotool windowfocus --sync $_open_dialog
    [ $_open_typed -eq 0 ] || xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    ready $_open_dialog || return 1
    xdotool key Return
    gone 60 --onlyvisible --name "^Open$" && return 0
    ended && return 1
    _open_typed=$((_open_typed + 1))
    [ $_open_typed -lt $((WAIT / 60 + 1)) ] || return 1
    echo "the open dialog stayed up after Return; the path is typed again" >>"$DIR/waits"
  done
}
# settle BEFORE OUT: shots every 0.5 s until three in a row are the same, differ from BEFORE and
# are not black; OUT gets the last. "The same" allows for the caret of a focused edit, which blinks.
settle() {
  shot "$DIR/settle.a"
  same=0
  i=0
  while [ $i -lt $((WAIT * 2)) ]; do
    sleep 0.5
    shot "$DIR/settle.b"
    if ! differ "$DIR/settle.b" "$DIR/settle.a" && differ "$DIR/settle.b" "$1" && ! black "$DIR/settle.b"; then
      same=$((same+1))
    else
      same=0
    fi
    mv "$DIR/settle.b" "$DIR/settle.a"
    [ $same -ge 2 ] && break
    i=$((i+1))
  done
  if [ $same -lt 2 ]; then
    _settle_seen="still changing"
    black "$DIR/settle.a" && _settle_seen="black"
    differ "$DIR/settle.a" "$1" || _settle_seen="the same as $1"
    echo "awaited $WAIT s a still window unlike $1 for $2; the last shot was $_settle_seen" >>"$DIR/waits"
  fi
  cp "$DIR/settle.a" "$2"
}
)sh");
    script.write(text.mid(eol));
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELQUOR", QV_VELQUOR_BINARY);
    env.insert("DIR", Dir);
    env.insert("WAIT", QString::number(WaitSeconds()));
    // No window placement of an earlier test or run.
    env.insert("XDG_CONFIG_HOME", Dir + "/config");
    // A leak report of the killed program is of no interest here.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    for (const auto& [name, value] : Extra)
        env.insert(name, value);
    Server.setProcessEnvironment(env);
    Server.start("sh", {"-c", kServerScript, "sh", Screen, Dir + "/run.sh"});
    return Server.waitForStarted();
}

int RunInServer(const QString& Dir, const char* Script, const std::vector<std::pair<QString, QString>>& Extra = {},
                int LimitMs = 0, const QString& Screen = "1280x1024x24")
{
    QProcess server;
    // Within ctest's limit of the test, with time left to say why.
    const int limit = LimitMs > 0 ? LimitMs : std::min(WaitSeconds() * 2500 + 60000, 1700000);
    int rc = -1;
    if (StartInServer(server, Dir, Script, Extra, Screen) && server.waitForFinished(limit))
        rc = server.exitCode();
    else
        server.kill();
    if (rc != 0)
        std::fprintf(stderr, "window test script in %s ended with %d\n%s\n", Dir.toStdString().c_str(), rc,
                     WhyItFailed(Dir).c_str());
    return rc;
}

// Where the viewer shows page Page (1-based) of File turned by Turned degrees (0 or 90), and how
// well its ink agrees with pdftoppm's at that size: the page's place and width come from where its
// ink is, as shares of pdftoppm's page; sizes a pixel or two off and shifts of a pixel are tried.
struct PeerView {
    QRect Area, Ink;
    int X0 = 0, Y0 = 0, Width = 0;
    qvtest::InkAgreement Best;
    std::string Error;
};

PeerView CompareWithPeer(const QImage& Shot, const std::string& File, int Page, int Turned, const std::string& Dir)
{
    PeerView v;
    const std::string page = std::to_string(Page);
    const std::string turn = Turned ? " | convert ppm:- -rotate " + std::to_string(Turned) + " ppm:- " : "";
    auto render = [&](const std::string& Size, const std::string& Out) {
        return qvtest::RunCommand("pdftoppm -r 96 -f " + page + " -l " + page + " -singlefile" + Size + " " +
                                  qvtest::ShellQuote(File) + turn + " > " + qvtest::ShellQuote(Out));
    };
    const std::string naturalFile = Dir + "/natural" + page + ".ppm";
    if (render("", naturalFile) != 0) {
        v.Error = "pdftoppm failed";
        return v;
    }
    const QImage natural(QString::fromStdString(naturalFile));
    const QRect naturalInk = InkBox(natural, natural.rect());
    v.Area = ViewerArea(Shot);
    v.Ink = v.Area.isNull() ? QRect() : InkBox(Shot, v.Area);
    if (natural.isNull() || naturalInk.isNull() || v.Ink.isNull()) {
        v.Error = "no ink";
        return v;
    }
    const double inkLeft = double(naturalInk.left()) / natural.width();
    const double inkRight = double(naturalInk.right() + 1) / natural.width();
    const double inkTop = double(naturalInk.top()) / natural.height();
    const double aspect = double(natural.height()) / natural.width();
    v.Width = qRound((v.Ink.right() + 1 - v.Ink.left()) / (inkRight - inkLeft));
    v.X0 = qRound(v.Ink.left() - inkLeft * v.Width);
    v.Y0 = qRound(v.Ink.top() - inkTop * v.Width * aspect);

    const int top = std::max(v.Y0, v.Area.top());
    const int rows = std::min(v.Area.bottom() - top, 400);
    if (rows < 200) {
        v.Error = "too little of the page in view";
        return v;
    }
    for (int dw = -2; dw <= 2; ++dw) {
        const int pw = v.Width + dw, ph = qRound(pw * aspect);
        // pdftoppm sizes the page before it is turned.
        const int sx = Turned ? ph : pw, sy = Turned ? pw : ph;
        const std::string ref = Dir + "/ref" + page + "-" + std::to_string(pw) + ".ppm";
        if (render(" -scale-to-x " + std::to_string(sx) + " -scale-to-y " + std::to_string(sy), ref) != 0)
            continue;
        const QImage reference(QString::fromStdString(ref));
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const int cw = std::min(pw, v.Area.right() - (v.X0 + dx));
                const QImage theirs = reference.copy(0, top - (v.Y0 + dy), cw, rows);
                const QImage ours = Shot.copy(v.X0 + dx, top, cw, rows);
                const qvtest::InkAgreement a = qvtest::CompareInk(theirs, ours, 1);
                if (a.Ok && a.OursCovered + a.ExpectedCovered > v.Best.OursCovered + v.Best.ExpectedCovered)
                    v.Best = a;
            }
    }
    return v;
}

} // namespace

TEST(ViewerWindow, XvfbWindowShowsTheFirstPageAtFitWidth)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdftoppm"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());

    // Inside the server: start the program, find its window by title, then shots of it (shot.png)
    // each time the test asks (a file "ask"), until the test is done.
    QProcess server;
    ASSERT_TRUE(StartInServer(server, dir, R"sh(#!/bin/sh
QT_QPA_PLATFORM=xcb "$VELQUOR" "$FILE" >"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --onlyvisible --name "^Halvenor - sample-pdflatex-4-pages.pdf$") || { kill $app; exit 1; }
end=$(($(date +%s) + WAIT))
while [ ! -e "$DIR/done" ] && [ $(date +%s) -le $end ]; do
  if [ -e "$DIR/ask" ]; then
    if import -window $id "$DIR/shot.tmp.png" 2>>"$DIR/import.log"; then
      mv "$DIR/shot.tmp.png" "$DIR/shot.png"
    else
      # The window went (or was never the one shown): say so and find the shown one again.
      echo "no shot of window $id; shown: $(shown)" >>"$DIR/waits"
      id=$(await $WAIT --onlyvisible --name "^Halvenor - sample-pdflatex-4-pages.pdf$") || { kill $app; exit 1; }
    fi
    rm -f "$DIR/ask"
  fi
  sleep 0.1
done
kill $app 2>/dev/null
wait $app 2>/dev/null
exit 0
)sh", {{"FILE", QString::fromStdString(file)}}));
    auto finish = [&] {
        QFile(dir + "/done").open(QIODevice::WriteOnly);
        server.waitForFinished(60000);
    };

    // Shots until the page is painted (the title comes with the layout, the paint just after).
    QImage shot;
    QRect area, ink;
    QElapsedTimer clock;
    clock.start();
    // Past the script's own waits, so that one that runs out has said what it awaited.
    const qint64 limit = (WaitSeconds() + 120) * 1000LL;
    while (clock.elapsed() < limit && server.state() != QProcess::NotRunning) {
        QFile::remove(dir + "/shot.png");
        QFile(dir + "/ask").open(QIODevice::WriteOnly);
        // Waiting on the server (not sleeping) is what lets its state follow its end.
        while (!QFile::exists(dir + "/shot.png") && server.state() != QProcess::NotRunning && clock.elapsed() < limit)
            server.waitForFinished(50);
        shot = QImage(dir + "/shot.png");
        if (!shot.isNull()) {
            area = ViewerArea(shot);
            ink = area.isNull() ? QRect() : InkBox(shot, area);
            if (ink.width() > shot.width() / 2 && ink.height() > area.height() / 2)
                break;
        }
    }
    finish();
    ASSERT_FALSE(shot.isNull()) << "no shot of the window: " << WhyItFailed(dir);
    ASSERT_FALSE(ink.isNull()) << "no page in the window within " << WaitSeconds() << " s, shot in "
                               << dir.toStdString();

    // Fit width spans the viewer's area; the part of the page in view agrees with pdftoppm.
    const PeerView v = CompareWithPeer(shot, file, 1, 0, dir.toStdString());
    ASSERT_TRUE(v.Error.empty()) << v.Error;
    EXPECT_NEAR(v.X0, v.Area.left(), 8);
    EXPECT_NEAR(v.Width, v.Area.width(), 16);
    EXPECT_GT(v.Width, shot.width() - 60);
    EXPECT_GE(shot.width(), 1084); // the form's stored client width
    ASSERT_TRUE(v.Best.Ok);
    EXPECT_GT(v.Best.ExpectedInk, 1000);
    EXPECT_GE(v.Best.OursCovered, 0.97) << "shot in " << dir.toStdString();
    EXPECT_GE(v.Best.ExpectedCovered, 0.97) << "shot in " << dir.toStdString();
}

TEST(ViewerWindow, XvfbPlacementSurvivesARestart)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool"}));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server: start, move and size the window, quit with Ctrl+Q, start again, and write
    // the window's geometry of both runs.
    ASSERT_EQ(RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
start() {
  "$VELQUOR" >>"$DIR/app.log" 2>&1 &
  app=$!
  id=$(await $WAIT --name "^Halvenor 4.0$")
  [ -n "$id" ] || { kill $app; exit 1; }
  ready $id || { kill $app; exit 1; }
}
start
xdotool windowsize $id 900 600
xdotool windowmove $id 120 90
steady_geometry >"$DIR/before" || { kill $app; exit 1; }
xdotool windowfocus --sync $id
xdotool key ctrl+q
i=0
while kill -0 $app 2>/dev/null && [ $i -lt $((WAIT * 5)) ]; do sleep 0.1; i=$((i+1)); done
if kill -0 $app 2>/dev/null; then kill $app; exit 2; fi
start
steady_geometry >"$DIR/after" || { kill $app; exit 1; }
kill $app
wait $app 2>/dev/null
exit 0
)"), 0)
        << "see " << dir.toStdString() << "/app.log";

    auto geometry = [&dir](const char* Name) {
        QFile f(dir + "/" + Name);
        QRect r;
        if (!f.open(QIODevice::ReadOnly))
            return r;
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            const QString v = line.section('=', 1);
            if (line.startsWith("X="))
                x = v.toInt();
            else if (line.startsWith("Y="))
                y = v.toInt();
            else if (line.startsWith("WIDTH="))
                w = v.toInt();
            else if (line.startsWith("HEIGHT="))
                h = v.toInt();
        }
        return QRect(x, y, w, h);
    };
    const QRect before = geometry("before"), after = geometry("after");
    EXPECT_EQ(before.size(), QSize(900, 600));
    EXPECT_EQ(before.topLeft(), QPoint(120, 90));
    EXPECT_EQ(after, before);
    QFile conf(dir + "/config/velquor.conf");
    EXPECT_TRUE(conf.exists());
}

// The first start (no placement stored) with every size doubled on a 1600 × 1000 screen: the
// window fits the screen, as a stored placement would.
TEST(ViewerWindow, XvfbFirstStartScaledUpFitsTheScreen)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import"}));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    ASSERT_EQ(RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor 4.0$")
[ -n "$id" ] || { kill $app; exit 1; }
ready $id || { kill $app; exit 1; }
steady_geometry >"$DIR/geometry" || { kill $app; exit 1; }
import -window root "$DIR/screen.png"
kill $app
wait $app 2>/dev/null
exit 0
)",
                          {{"QT_SCALE_FACTOR", "2"}}, 0, "1600x1000x24"),
              0)
        << "see " << dir.toStdString() << "/app.log";
    QFile f(dir + "/geometry");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QRect window;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        const int v = line.section('=', 1).toInt();
        if (line.startsWith("X="))
            window.moveLeft(v);
        else if (line.startsWith("Y="))
            window.moveTop(v);
        else if (line.startsWith("WIDTH="))
            window.setWidth(v);
        else if (line.startsWith("HEIGHT="))
            window.setHeight(v);
    }
    EXPECT_GT(window.width(), 800) << "the window is drawn at twice its size";
    EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(window))
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height() << ", shot in "
        << dir.toStdString();
}

// The same under a window manager that frames the window: the frame with its title bar fits too.
TEST(ViewerWindow, XvfbFirstStartScaledUpFitsTheScreenFrameAndAll)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "openbox", "xwininfo", "xprop"}));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const int rc = RunInServer(dir, R"sh(#!/bin/sh
export QT_QPA_PLATFORM=xcb
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
"$VELQUOR" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor 4.0$") || fail 2
ready $id || fail 3
place >"$DIR/place" || fail 4
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)sh", {{"QT_SCALE_FACTOR", "2"}}, 0, "1600x1000x24");
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log and /failed";
    QFile f(dir + "/place");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<int> v;
    for (const QString& n : QString::fromUtf8(f.readAll()).simplified().split(' '))
        v.push_back(n.toInt());
    ASSERT_EQ(v.size(), 8u) << "no steady place with a frame in " << dir.toStdString();
    const QRect frame(v[0] - v[4], v[1] - v[6], v[2] + v[4] + v[5], v[3] + v[6] + v[7]);
    EXPECT_GT(v[6], 0) << "no title bar";
    EXPECT_GT(v[2], 800) << "the window is drawn at twice its size";
    EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

TEST(ViewerWindow, XvfbPlacementUnderAWindowManagerHoldsOverThreeStarts)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "openbox", "xwininfo", "xprop"}));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server, under a window manager that frames the window: start, size and move the
    // window, quit with Ctrl+Q; then three more starts, each quit the same way. "place" writes the
    // client's place and size on the screen and the frame's edges (left, right, top, bottom).
    ASSERT_EQ(RunInServer(dir, R"sh(#!/bin/sh
export QT_QPA_PLATFORM=xcb
openbox >"$DIR/wm.log" 2>&1 &
wm=$!
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
# The manager is up once it names itself on the root window.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do
  sleep 0.2; i=$((i+1)); [ $i -lt $((WAIT * 5)) ] || fail 1
done
start() {
  "$VELQUOR" >>"$DIR/app.log" 2>&1 &
  app=$!
  id=$(await $WAIT --name "^Halvenor 4.0$") || fail 2
}
# quit: Ctrl+Q to the active window until the program has ended.
quit() {
  _quit_tries=0
  while kill -0 $app 2>/dev/null; do
    [ $_quit_tries -lt $((WAIT / 10)) ] || fail 3
    xdotool windowactivate --sync $id
    xdotool key ctrl+q
    i=0
    while kill -0 $app 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
    _quit_tries=$((_quit_tries+1))
  done
  wait $app 2>/dev/null
}
start
first=$(place) || fail 4
# Each step waits for its own change, so that the place written is the moved one.
xdotool windowsize $id 900 600
sized=$(place "$first") || fail 5
xdotool windowmove $id 150 120
place "$sized" >"$DIR/left" || fail 5
quit
for n in 1 2 3; do
  start
  place >"$DIR/start$n" || fail 6
  quit
done
kill $wm
exit 0
)sh"), 0)
        << "see " << dir.toStdString() << "/app.log and /failed";

    auto read = [&dir](const QString& Name) {
        QFile f(dir + "/" + Name);
        std::vector<int> v;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& n : QString::fromUtf8(f.readAll()).simplified().split(' '))
                v.push_back(n.toInt());
        return v;
    };
    const std::vector<int> left = read("left");
    ASSERT_EQ(left.size(), 8u);
    EXPECT_EQ(left[2], 900);
    EXPECT_EQ(left[3], 600);
    EXPECT_GT(left[6], 0) << "no title bar";
    for (const char* name : {"start1", "start2", "start3"}) {
        SCOPED_TRACE(name);
        const std::vector<int> back = read(name);
        ASSERT_EQ(back.size(), 8u);
        // Client and frame where the window was left.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(back[i], left[i], 1) << "value " << i;
    }
}

TEST(ViewerWindow, XvfbSearchTintsTheHit)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdftotext"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server: open the file, Ctrl+F, a word, Return, Down, and a shot of the window.
    ASSERT_EQ(RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" "$FILE" >"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor - sample-pdflatex-4-pages.pdf$")
[ -n "$id" ] || { kill $app; exit 1; }
settle /dev/null "$DIR/opened.ppm"
xdotool windowfocus --sync $id
# The program takes its events in order: the word goes where Ctrl+F put the focus.
xdotool key ctrl+f
xdotool type --delay 50 Kjift
settle "$DIR/opened.ppm" "$DIR/typed.ppm"
xdotool key Return
settle "$DIR/typed.ppm" "$DIR/searched.ppm"
xdotool key Down
settle "$DIR/searched.ppm" "$DIR/shot.ppm"
kill $app
wait $app 2>/dev/null
exit 0
)", {{"FILE", QString::fromStdString(file)}}), 0)
        << "see " << dir.toStdString() << "/app.log";
    const QImage shot(dir + "/shot.ppm");
    ASSERT_FALSE(shot.isNull());

    // The tinted pixels (white under the hit colour) form one box shaped like pdftotext's box of
    // the word.
    // Only the viewer's part: the panel (262 wide, on the right) has list rows of its own colours.
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width() - 262 - 20; ++x) {
            const QRgb p = shot.pixel(x, y);
            if (std::abs(qRed(p) - 153) <= 6 && std::abs(qGreen(p) - 193) <= 6 && std::abs(qBlue(p) - 218) <= 6) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no tint in the shot " << dir.toStdString() << "/shot.ppm";
    std::string xml;
    ASSERT_EQ(qvtest::RunCommand("pdftotext -bbox -f 1 -l 1 " + qvtest::ShellQuote(file) + " -", &xml), 0);
    const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Kjift</word>)re");
    const QRegularExpressionMatch m = word.match(QString::fromStdString(xml));
    ASSERT_TRUE(m.hasMatch());
    const double boxWidth = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double boxHeight = m.captured(4).toDouble() - m.captured(2).toDouble();
    const int w = right - left + 1, h = bottom - top + 1;
    EXPECT_NEAR(double(w) / h, boxWidth / boxHeight, 0.25 * boxWidth / boxHeight) << w << "x" << h;
    // At fit width the page spans most of the window, so the word is larger than at 72 dpi.
    EXPECT_GT(w, boxWidth);
    EXPECT_LT(w, boxWidth * 4);
}

namespace {

// Pixels of two shots of one size that differ at all; -1 for shots of different sizes.
long DifferentPixels(const QImage& A, const QImage& B)
{
    if (A.isNull() || A.size() != B.size())
        return -1;
    const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The widest run of the page's white in any row of the shot: the page's width on screen.
int PageWidth(const QImage& Shot)
{
    int best = 0;
    for (int y = 0; y < Shot.height(); ++y) {
        int run = 0;
        for (int x = 0; x < Shot.width(); ++x) {
            const QRgb p = Shot.pixel(x, y);
            run = qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

} // namespace

TEST(ViewerWindow, XvfbOpenZoomAndPrintByKeys)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdfinfo"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server: Ctrl+O, the file's path and Return; the title names the file; two zoom
    // steps out and one in, a shot of the viewer after each; Ctrl+P into the print file.
    ASSERT_EQ(RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor 4.0$")
[ -n "$id" ] || { kill $app; exit 1; }
ready $id || { kill $app; exit 1; }
open_by_key || { kill $app; exit 3; }
open_path "$FILE" || { kill $app; exit 3; }
# await, not a plain search: the open dialog closes meanwhile, and a search meeting it fails.
await $WAIT --name "^Halvenor - sample-pdflatex-4-pages.pdf$" >"$DIR/titled" || { kill $app; exit 2; }
settle /dev/null "$DIR/titled.ppm"
# The keys go to the viewer: a click on the page first (the hand tool only takes the focus).
eval $(xdotool getwindowgeometry --shell $id)
xdotool mousemove --window $id $((WIDTH / 2)) $((HEIGHT / 2)) click 1
ready $id || { kill $app; exit 2; }
n=0
shot "$DIR/zoom0.ppm"
# Ctrl held while the key goes down and up, as a hand does.
for k in minus minus equal; do
  xdotool keydown ctrl key $k keyup ctrl
  settle "$DIR/zoom$n.ppm" "$DIR/zoom$((n+1)).ppm"
  n=$((n+1))
done
xdotool key ctrl+p
i=0
# The file is whole once the job has ended.
while ! pdfinfo "$DIR/out.pdf" >/dev/null 2>&1 && [ $i -lt $((WAIT * 10)) ]; do sleep 0.1; i=$((i+1)); done
kill $app
wait $app 2>/dev/null
exit 0
)", {{"FILE", QString::fromStdString(file)}, {"QV_PRINT_FILE", dir + "/out.pdf"}}), 0)
        << "see " << dir.toStdString() << "/app.log";

    // A4 at 96 dpi: 794 pixels at 100 %, 595 at 75 %.
    const int expected[] = {794, 595, 794};
    for (int n = 1; n <= 3; ++n) {
        const QImage shot(dir + QString("/zoom%1.ppm").arg(n));
        ASSERT_FALSE(shot.isNull()) << n;
        EXPECT_NEAR(PageWidth(shot), expected[n - 1], 1) << "shot " << n;
    }
    std::string out;
    ASSERT_EQ(0, qvtest::RunCommand("pdfinfo " + qvtest::ShellQuote(dir.toStdString() + "/out.pdf"), &out)) << out;
    EXPECT_NE(out.find("Pages:           4\n"), std::string::npos) << out;
}

namespace {

// The tool bar as a user finds it in a shot: its two edits (page, zoom) are the white boxes above
// the viewer, and the commands right of the zoom edit are the ink clusters there, left to right.
struct ToolBarPlaces {
    QRect PageEdit, ZoomEdit;
    std::vector<QPoint> AfterZoom;
};

std::vector<QPoint> CommandsRightOf(const QImage& Shot, const QRect& ZoomEdit);

ToolBarPlaces FindToolBar(const QImage& Shot)
{
    ToolBarPlaces t;
    const int band = ViewerArea(Shot).top();
    auto whiteRuns = [&](int y) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < Shot.width();) {
            if (Shot.pixel(x, y) != qRgb(255, 255, 255)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < Shot.width() && Shot.pixel(x, y) == qRgb(255, 255, 255))
                ++x;
            if (x - start >= 40)
                runs.emplace_back(start, x - 1);
        }
        return runs;
    };
    int top = -1, bottom = -1;
    std::vector<std::pair<int, int>> edits;
    for (int y = 0; y < band; ++y) {
        const auto runs = whiteRuns(y);
        if (runs.size() != 2)
            continue;
        if (top < 0) {
            top = y;
            edits = runs;
        }
        bottom = y;
    }
    if (top < 0)
        return t;
    t.PageEdit = QRect(QPoint(edits[0].first, top), QPoint(edits[0].second, bottom));
    t.ZoomEdit = QRect(QPoint(edits[1].first, top), QPoint(edits[1].second, bottom));
    t.AfterZoom = CommandsRightOf(Shot, t.ZoomEdit);
    return t;
}

// The ink clusters (dark glyphs of enabled commands) right of ZoomEdit in the tool bar's band of
// Shot, left to right.
std::vector<QPoint> CommandsRightOf(const QImage& Shot, const QRect& ZoomEdit)
{
    std::vector<QPoint> found;
    const int band = ViewerArea(Shot).top();
    const int y0 = std::max(0, ZoomEdit.top() - 8), y1 = std::min(band - 1, ZoomEdit.bottom() + 8);
    auto inkAt = [&](int x, int y) {
        const QRgb p = Shot.pixel(x, y);
        return std::min({qRed(p), qGreen(p), qBlue(p)}) < 128;
    };
    int start = -1, gap = 0, inkTop = INT32_MAX, inkBottom = -1;
    for (int x = ZoomEdit.right() + 3; x < Shot.width(); ++x) {
        bool any = false;
        for (int y = y0; y <= y1; ++y)
            if (inkAt(x, y)) {
                any = true;
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        if (any) {
            if (start < 0)
                start = x;
            gap = 0;
        } else if (start >= 0 && ++gap >= 4) {
            found.emplace_back((start + x - gap) / 2, (inkTop + inkBottom) / 2);
            start = -1;
            inkTop = INT32_MAX;
            inkBottom = -1;
        }
    }
    return found;
}

// The opening of a run on File: the viewer started, its window found and focused, the first view
// shot into "$DIR/opened.ppm". A first run of it alone finds the tool bar's places, which every
// later run on the same window size shares.
struct TOpenedOnce {
    std::string Start;
    ToolBarPlaces Places;
};

TOpenedOnce OpenOnceForToolBar(const QString& Dir, const std::string& File)
{
    const std::string name = File.substr(File.rfind('/') + 1);
    std::string start = R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" "$FILE" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor - )" + name + R"($")
[ -n "$id" ] || { kill $app; exit 1; }
xdotool windowfocus --sync $id
settle /dev/null "$DIR/opened.ppm"
)";
    const int rc = RunInServer(Dir, (start + "kill $app\nwait $app 2>/dev/null\nexit 0\n").c_str(),
                               {{"FILE", QString::fromStdString(File)}});
    EXPECT_EQ(rc, 0) << "see " << Dir.toStdString() << "/app.log";
    return {std::move(start), rc == 0 ? FindToolBar(QImage(Dir + "/opened.ppm")) : ToolBarPlaces()};
}

} // namespace

TEST(ViewerWindow, XvfbTwoOpensByKeyAndMenuThenPageDownWithoutAClick)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdftoppm"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // The second file under a name of its own, so that the title tells the two apart.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(file), dir + "/second.pdf"));
    // Inside the server: the empty window; Ctrl+O with the first file; "Abrir" of the first menu
    // with the second; then Page Down with the focus where the opens left it.
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor 4.0$") || { kill $app; exit 1; }
xdotool windowfocus --sync $id
settle /dev/null "$DIR/empty.ppm"
# open_file PATH TITLE: types PATH into the open dialog once it is up, then waits for TITLE.
open_file() {
  open_path "$1" || return 1
  await $WAIT --name "$2" >/dev/null
}
open_by_key || { kill $app; exit 2; }
open_file "$FILE" "^Halvenor - sample-pdflatex-4-pages.pdf$" || { kill $app; exit 2; }
settle "$DIR/empty.ppm" "$DIR/first.ppm"
# The first menu ("Fichero") at the window's top left; its first item is "Abrir". On a loaded
# machine the menu may open after the keys meant for it: then it is closed and asked again.
tries=0
while :; do
  xdotool windowfocus --sync $id
  xdotool mousemove --window $id 25 10 click 1
  popups_at_least 2 60 && xdotool key Down Return && await 60 --onlyvisible --name "^Open$" >/dev/null && break
  tries=$((tries + 1))
  [ $tries -lt $((WAIT / 120 + 1)) ] || { kill $app; exit 3; }
  xdotool key Escape
  # The menu gone before the next click.
  _menu_n=0
  while [ $(popup_count) -gt 1 ] && [ $_menu_n -lt $((WAIT * 5)) ]; do sleep 0.2; _menu_n=$((_menu_n + 1)); done
done
open_file "$DIR/second.pdf" "^Halvenor - second.pdf$" || { kill $app; exit 4; }
settle /dev/null "$DIR/second.ppm"
xdotool key Next
settle "$DIR/second.ppm" "$DIR/page2.ppm"
kill $app
wait $app 2>/dev/null
exit 0
)", {{"FILE", QString::fromStdString(file)}});
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log and the shots there";

    // Without a document the zoom-in, rotate and search buttons are greyed (no ink) right of the
    // zoom edit; with one all three show.
    const ToolBarPlaces opened = FindToolBar(QImage(dir + "/first.ppm"));
    ASSERT_FALSE(opened.ZoomEdit.isNull()) << dir.toStdString() << "/first.ppm";
    EXPECT_EQ(CommandsRightOf(QImage(dir + "/empty.ppm"), opened.ZoomEdit).size(), 0u) << dir.toStdString() << "/empty.ppm";
    EXPECT_EQ(opened.AfterZoom.size(), 3u) << dir.toStdString() << "/first.ppm";

    // Page 2 at the top of the view, as pdftoppm draws it.
    const QImage shot(dir + "/page2.ppm");
    ASSERT_FALSE(shot.isNull());
    const PeerView v = CompareWithPeer(shot, file, 2, 0, dir.toStdString());
    ASSERT_TRUE(v.Error.empty()) << v.Error << " in " << dir.toStdString() << "/page2.ppm";
    EXPECT_GE(v.Y0, v.Area.top() - 2);
    EXPECT_LE(v.Y0, v.Area.top() + 12);
    EXPECT_GE(v.Best.OursCovered, 0.97) << dir.toStdString() << "/page2.ppm";
    EXPECT_GE(v.Best.ExpectedCovered, 0.97) << dir.toStdString() << "/page2.ppm";
}

// Pages whose drawing left a picture out say so in the status bar; a page that left nothing out
// empties it. Page Down goes from page 1 (a note) to page 2 (none) to page 3 (a longer note).
TEST(ViewerWindow, XvfbStatusBarShowsTheNotesOfThePageShown)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import"}));
    const std::string file = qvtest::DataFile("picture-notes-pages.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" "$FILE" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor - picture-notes-pages.pdf$") || { kill $app; exit 1; }
xdotool windowfocus --sync $id
settle /dev/null "$DIR/page1.ppm"
xdotool key Next
settle "$DIR/page1.ppm" "$DIR/page2.ppm"
xdotool key Next
settle "$DIR/page2.ppm" "$DIR/page3.ppm"
kill $app
wait $app 2>/dev/null
exit 0
)", {{"FILE", QString::fromStdString(file)}});
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log and the shots there";

    QRect ink[4];
    for (int page = 1; page <= 3; ++page) {
        const QString name = dir + "/page" + QString::number(page) + ".ppm";
        const QImage shot(name);
        ASSERT_FALSE(shot.isNull()) << name.toStdString();
        const QRect band = StatusBand(shot);
        // A bar of one text line, not the viewer.
        ASSERT_GE(band.height(), 12) << name.toStdString();
        ASSERT_LE(band.height(), 40) << name.toStdString();
        ink[page] = InkBox(shot, band);
    }
    // Its text on pages 1 and 3, from the bar's left end on and one line high; nothing on page 2.
    for (int page : {1, 3}) {
        ASSERT_FALSE(ink[page].isNull()) << "no note on page " << page << " in " << dir.toStdString();
        EXPECT_LT(ink[page].left(), 20) << page;
        EXPECT_LE(ink[page].height(), 20) << page;
    }
    EXPECT_TRUE(ink[2].isNull()) << "page 2: " << ink[2].width() << " x " << ink[2].height() << " in "
                                 << dir.toStdString();
    // Page 3's note is page 1's with " (2 times)" more: as much wider as that text is.
    const QFontMetrics metrics(QApplication::font());
    const double more = metrics.horizontalAdvance(QStringLiteral(" (2 times)"));
    EXPECT_NEAR(ink[3].width() - ink[1].width(), more, more / 3) << ink[1].width() << " and " << ink[3].width();
}

TEST(ViewerWindow, XvfbRotateButtonAndPageEdit)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdftoppm", "convert"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // A first run finds the tool bar's places; the layout is the same in the second.
    const TOpenedOnce opened = OpenOnceForToolBar(dir, file);
    ASSERT_FALSE(testing::Test::HasFailure());
    const std::string& start = opened.Start;
    const ToolBarPlaces& places = opened.Places;
    ASSERT_FALSE(places.PageEdit.isNull()) << "no edits in " << dir.toStdString() << "/opened.ppm";
    // Right of the zoom edit: zoom in, rotate, search.
    ASSERT_EQ(places.AfterZoom.size(), 3u) << dir.toStdString() << "/opened.ppm";
    // A click at an edit's right end puts the caret after its text.
    const QPoint rotate = places.AfterZoom[1], pageEdit(places.PageEdit.right() - 3, places.PageEdit.center().y());
    const QPoint zoomEdit(places.ZoomEdit.right() - 3, places.ZoomEdit.center().y());

    // The second: the rotate button; in the page edit (which shows 1) the editing keys, a letter
    // that is not typed and Return; in the zoom edit Ctrl+A, 50 and Tab, which leaves it.
    ASSERT_EQ(RunInServer(dir, (std::string(start) + R"(xdotool mousemove --window $id $ROTATE_X $ROTATE_Y click 1
settle "$DIR/opened.ppm" "$DIR/turned.ppm"
xdotool mousemove --window $id $EDIT_X $EDIT_Y click 1
xdotool key End BackSpace
xdotool type --delay 50 23
xdotool key Home Delete
xdotool type --delay 50 x
# The edit shows the 3 first; only then the Return, so that the next change is the page's.
settle "$DIR/turned.ppm" "$DIR/typed.ppm"
xdotool key Return
settle "$DIR/typed.ppm" "$DIR/page3.ppm"
xdotool mousemove --window $id $ZOOM_X $ZOOM_Y click 1
xdotool key ctrl+a
xdotool type --delay 50 50
# The 50 shown first, then the Tab, so that the next change is the zoom's.
settle "$DIR/page3.ppm" "$DIR/zoomtyped.ppm"
xdotool key Tab
settle "$DIR/zoomtyped.ppm" "$DIR/zoom50.ppm"
kill $app
wait $app 2>/dev/null
exit 0
)").c_str(),
                           {{"FILE", QString::fromStdString(file)},
                            {"ROTATE_X", QString::number(rotate.x())},
                            {"ROTATE_Y", QString::number(rotate.y())},
                            {"EDIT_X", QString::number(pageEdit.x())},
                            {"EDIT_Y", QString::number(pageEdit.y())},
                            {"ZOOM_X", QString::number(zoomEdit.x())},
                            {"ZOOM_Y", QString::number(zoomEdit.y())}}),
              0)
        << "see " << dir.toStdString() << "/app.log";

    // Turned, page 1 agrees with pdftoppm's page turned by convert, at the top of the view and at fit width.
    const struct {
        const char* Shot;
        int Page;
    } cases[] = {{"/turned.ppm", 1}, {"/page3.ppm", 3}};
    for (const auto& c : cases) {
        const QImage shot(dir + c.Shot);
        ASSERT_FALSE(shot.isNull()) << c.Shot;
        const PeerView v = CompareWithPeer(shot, file, c.Page, 90, dir.toStdString());
        ASSERT_TRUE(v.Error.empty()) << v.Error << " in " << dir.toStdString() << c.Shot;
        EXPECT_NEAR(v.X0, v.Area.left(), 8) << c.Shot;
        EXPECT_NEAR(v.Width, v.Area.width(), 16) << c.Shot;
        // The page's top edge just below the view's top (the gap between pages at most).
        EXPECT_GE(v.Y0, v.Area.top() - 2) << c.Shot;
        EXPECT_LE(v.Y0, v.Area.top() + 12) << c.Shot;
        EXPECT_GE(v.Best.OursCovered, 0.97) << dir.toStdString() << c.Shot;
        EXPECT_GE(v.Best.ExpectedCovered, 0.97) << dir.toStdString() << c.Shot;
    }
    // Leaving the zoom edit applied its 50 %: A4 turned is 842 points wide, 561 pixels at 96 dpi.
    const QImage zoomed(dir + "/zoom50.ppm");
    ASSERT_FALSE(zoomed.isNull());
    EXPECT_NEAR(PageWidth(zoomed), 561, 2) << dir.toStdString() << "/zoom50.ppm";
}

// A square page at fit page keeps its size when turned: the rotate button still shows it turned
// at once, as pdftoppm draws it turned.
TEST(ViewerWindow, XvfbRotateButtonTurnsASquarePage)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdftoppm", "convert"}));
    const std::string file = qvtest::DataFile("square-page.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // A first run finds the tool bar's places; the layout is the same in the second.
    const TOpenedOnce opened = OpenOnceForToolBar(dir, file);
    ASSERT_FALSE(testing::Test::HasFailure());
    const std::string& start = opened.Start;
    const ToolBarPlaces& places = opened.Places;
    ASSERT_EQ(places.AfterZoom.size(), 3u) << dir.toStdString() << "/opened.ppm";
    const QPoint rotate = places.AfterZoom[1];

    // The second: a click on the page (the keys go to the viewer), Ctrl+3 (fit page), the button.
    ASSERT_EQ(RunInServer(dir, (std::string(start) + R"(eval $(xdotool getwindowgeometry --shell $id)
xdotool mousemove --window $id $((WIDTH / 2)) $((HEIGHT / 2)) click 1
ready $id || { kill $app; exit 2; }
shot "$DIR/clicked.ppm"
xdotool key ctrl+3
settle "$DIR/clicked.ppm" "$DIR/fitpage.ppm"
xdotool mousemove --window $id $ROTATE_X $ROTATE_Y click 1
settle "$DIR/fitpage.ppm" "$DIR/turned.ppm"
kill $app
wait $app 2>/dev/null
exit 0
)").c_str(),
                           {{"FILE", QString::fromStdString(file)},
                            {"ROTATE_X", QString::number(rotate.x())},
                            {"ROTATE_Y", QString::number(rotate.y())}}),
              0)
        << "see " << dir.toStdString() << "/app.log";

    const struct {
        const char* Shot;
        int Turned;
    } cases[] = {{"/fitpage.ppm", 0}, {"/turned.ppm", 90}};
    for (const auto& c : cases) {
        const QImage shot(dir + c.Shot);
        ASSERT_FALSE(shot.isNull()) << c.Shot;
        const PeerView v = CompareWithPeer(shot, file, 1, c.Turned, dir.toStdString());
        ASSERT_TRUE(v.Error.empty()) << v.Error << " in " << dir.toStdString() << c.Shot;
        // The whole page in the view's height.
        EXPECT_NEAR(v.Width, v.Area.height(), 20) << c.Shot;
        EXPECT_GE(v.Best.OursCovered, 0.97) << dir.toStdString() << c.Shot;
        EXPECT_GE(v.Best.ExpectedCovered, 0.97) << dir.toStdString() << c.Shot;
    }
}

TEST(ViewerWindow, XvfbSearchTitleAndPageBoxFollowTheDocument)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import"}));
    const std::string outline = qvtest::CorpusFile("files/sample-pdflatex-outline.pdf");
    const std::string aes128 = qvtest::CorpusFile("encrypted/aes-128.pdf");
    const std::string unsupported = qvtest::CorpusFile("encrypted/aes-256-unsupported.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server: a search for "Foo"; an open of another file by Ctrl+O and its password;
    // Page Down twice; an open of a file whose encryption is refused, its message answered; the
    // first file again; an open whose password prompt is cancelled. A shot after each; the two
    // failed opens keep the title.
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" "$OUTLINE" >>"$DIR/app.log" 2>&1 &
app=$!
fail() { echo "step $1" >"$DIR/failed"; kill $app; exit $1; }
id=$(await $WAIT --name "^Halvenor - sample-pdflatex-outline.pdf$") || fail 1
xdotool windowfocus --sync $id
settle /dev/null "$DIR/opened.ppm"
xdotool key ctrl+f
xdotool type --delay 50 Foo
xdotool key Return
settle "$DIR/opened.ppm" "$DIR/searched.ppm"
# open_dialog FILE: Ctrl+O, then FILE typed into the open dialog.
open_dialog() {
  open_by_key || return 1
  open_path "$1"
}
# answer TITLE KEYS...: the dialog titled TITLE once it is up, given the keys.
answer() {
  _answer_id=$(await $WAIT --onlyvisible --name "$1") || return 1
  shift
  ready $_answer_id || return 1
  xdotool windowfocus --sync $_answer_id
  xdotool "$@"
}
open_dialog "$AES128" || fail 2
answer "^Introduzca la contrase" type --delay 50 user || fail 3
xdotool key Return
await $WAIT --name "^Halvenor - aes-128.pdf$" >/dev/null || fail 4
settle "$DIR/searched.ppm" "$DIR/other.ppm"
xdotool windowfocus --sync $id
xdotool key Next Next
settle "$DIR/other.ppm" "$DIR/page3.ppm"
open_dialog "$UNSUPPORTED" || fail 5
answer "^Halvenor$" key Return || fail 6
gone $WAIT --onlyvisible --name "^Halvenor$" || fail 7
xdotool search --name "^Halvenor - aes-128.pdf$" >/dev/null || fail 7
settle /dev/null "$DIR/refused.ppm"
open_dialog "$OUTLINE" || fail 8
await $WAIT --name "^Halvenor - sample-pdflatex-outline.pdf$" >/dev/null || fail 9
settle "$DIR/refused.ppm" "$DIR/again.ppm"
open_dialog "$AES128" || fail 10
answer "^Introduzca la contrase" key Escape || fail 11
gone $WAIT --onlyvisible --name "^Introduzca la contrase" || fail 12
xdotool search --name "^Halvenor - sample-pdflatex-outline.pdf$" >/dev/null || fail 12
settle /dev/null "$DIR/cancelled.ppm"
kill $app
wait $app 2>/dev/null
exit 0
)", {{"OUTLINE", QString::fromStdString(outline)}, {"AES128", QString::fromStdString(aes128)},
      {"UNSUPPORTED", QString::fromStdString(unsupported)}});
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log and the shots there";

    // The search panel (262 wide, on the right) lists the hits below its summary; the same place
    // is the empty list under the question page once another file is opened.
    auto listInk = [](const QImage& Shot) {
        const int top = ViewerArea(Shot).top() + 175;
        int ink = 0;
        for (int y = top; y < Shot.height() - 10; ++y)
            for (int x = Shot.width() - 250; x < Shot.width() - 14; ++x)
                ink += std::min({qRed(Shot.pixel(x, y)), qGreen(Shot.pixel(x, y)), qBlue(Shot.pixel(x, y))}) < 100;
        return ink;
    };
    // The page box: the edit's ink, and the width of the label after it (" de 4", or " de ").
    struct PageBox {
        int EditInk = 0, LabelWidth = 0;
    };
    // The edit where the shown document has it (without one it is greyed, not white).
    auto pageBox = [](const QImage& Shot, const QRect& Edit) {
        PageBox b;
        const QRect edit = Edit;
        if (edit.isNull())
            return b;
        auto dark = [&](int x, int y) {
            const QRgb p = Shot.pixel(x, y);
            return std::min({qRed(p), qGreen(p), qBlue(p)}) < 128;
        };
        for (int y = edit.top() + 3; y <= edit.bottom() - 3; ++y)
            for (int x = edit.left() + 3; x <= edit.right() - 3; ++x)
                b.EditInk += dark(x, y);
        // The label's ink runs from the edit to a gap wider than a blank.
        int first = -1, last = -1;
        for (int x = edit.right() + 3; x < Shot.width() && (last < 0 || x - last <= 8); ++x) {
            bool any = false;
            for (int y = edit.top() - 4; y <= edit.bottom() + 4; ++y)
                any = any || dark(x, y);
            if (any) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        b.LabelWidth = first < 0 ? 0 : last - first + 1;
        return b;
    };
    const std::string at = " in " + dir.toStdString();
    const QImage searched(dir + "/searched.ppm"), page3(dir + "/page3.ppm");
    ASSERT_FALSE(searched.isNull());
    ASSERT_FALSE(page3.isNull());
    EXPECT_GT(listInk(searched), 200) << "no hits listed" << at;
    const QRect edit = FindToolBar(page3).PageEdit;
    ASSERT_FALSE(edit.isNull()) << at;
    const PageBox before = pageBox(page3, edit);
    EXPECT_GT(before.EditInk, 10) << "no page number" << at;
    EXPECT_EQ(listInk(QImage(dir + "/other.ppm")), 0) << at;
    // A failed open leaves the window as it was: page box, page and panel.
    const std::pair<const char*, const char*> kept[] = {{"page3.ppm", "refused.ppm"}, {"again.ppm", "cancelled.ppm"}};
    for (const auto& [was, now] : kept) {
        SCOPED_TRACE(now);
        const QImage shot(dir + "/" + now);
        ASSERT_FALSE(shot.isNull());
        const long changed = DifferentPixels(QImage(dir + "/" + was), shot);
        EXPECT_GE(changed, 0) << at;
        EXPECT_LE(changed, 48) << at;
        const PageBox shown = pageBox(QImage(dir + "/" + was), edit), after = pageBox(shot, edit);
        EXPECT_GT(after.EditInk, 0) << "no page number" << at;
        EXPECT_EQ(after.EditInk, shown.EditInk) << at;
        EXPECT_EQ(after.LabelWidth, shown.LabelWidth) << at;
    }
}

// ---- Another file, jumps, the password dialog and the zoom edit under a window manager ----

namespace {

// Whether page Page of File is at the top of the view in the shot Name, as pdftoppm draws it.
testing::AssertionResult PageAtTop(const QString& Dir, const char* Name, const std::string& File, int Page)
{
    const QImage shot(Dir + "/" + Name);
    if (shot.isNull())
        return testing::AssertionFailure() << "no shot " << Name;
    const PeerView v = CompareWithPeer(shot, File, Page, 0, Dir.toStdString());
    const std::string at = " (page " + std::to_string(Page) + ", " + Dir.toStdString() + "/" + Name + ")";
    if (!v.Error.empty())
        return testing::AssertionFailure() << v.Error << at;
    if (v.Y0 < v.Area.top() - 2 || v.Y0 > v.Area.top() + 12)
        return testing::AssertionFailure() << "the page's top at " << v.Y0 << ", the view's at " << v.Area.top() << at;
    if (v.Best.OursCovered < 0.97 || v.Best.ExpectedCovered < 0.97)
        return testing::AssertionFailure() << "ink agrees " << v.Best.OursCovered << "/" << v.Best.ExpectedCovered << at;
    return testing::AssertionSuccess();
}

} // namespace

TEST(ViewerWindow, XvfbAnotherFileShowsAsWhenTheProgramStartsWithIt)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "openbox", "xprop"}));
    const std::string four = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const std::string big = qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server, under a window manager: the program started with the 4-page file; then
    // started with the 117-page one, End, and the 4-page file opened by Ctrl+O. A shot of each
    // screen, the pointer on the page.
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
# run FILE TITLE: the program started with FILE, its window (titled TITLE) active.
run() {
  "$VELQUOR" "$1" >>"$DIR/app.log" 2>&1 &
  app=$!
  id=$(await $WAIT --name "$2") || return 1
  xdotool windowactivate --sync $id
  xdotool mousemove --window $id 540 400
}
run "$FOUR" "^Halvenor - sample-pdflatex-4-pages.pdf$" || fail 2
settle /dev/null "$DIR/started.ppm"
kill $app
wait $app 2>/dev/null
app=
gone $WAIT --name "^Halvenor" || fail 3
run "$BIG" "^Halvenor - sample-GeoTopo-komprimiert.pdf$" || fail 4
settle /dev/null "$DIR/big.ppm"
xdotool key End
settle "$DIR/big.ppm" "$DIR/last.ppm"
open_by_key || fail 5
open_path "$FOUR" || fail 5
await $WAIT --name "^Halvenor - sample-pdflatex-4-pages.pdf$" >/dev/null || fail 6
xdotool mousemove --window $id 540 400
settle "$DIR/last.ppm" "$DIR/opened.ppm"
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)", {{"FOUR", QString::fromStdString(four)}, {"BIG", QString::fromStdString(big)}});
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log, /failed and the shots there";

    const QImage started(dir + "/started.ppm"), last(dir + "/last.ppm"), opened(dir + "/opened.ppm");
    ASSERT_FALSE(started.isNull());
    // End went to the last page; the 4-page file then shows as at a start with it: its first page
    // at fit width, "1" in the page box, " de 4" beside it (a caret's worth of pixels allowed).
    EXPECT_GT(DifferentPixels(last, started), 10000);
    const long differ = DifferentPixels(opened, started);
    EXPECT_GE(differ, 0) << "shots of different sizes in " << dir.toStdString();
    EXPECT_LE(differ, 48) << "shots started.ppm and opened.ppm in " << dir.toStdString();
}

TEST(ViewerWindow, XvfbPasswordDialogAfterACancelTakesThePasswordWithEnter)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "openbox", "xprop"}));
    const std::string aes128 = qvtest::CorpusFile("encrypted/aes-128.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Inside the server, under a window manager: the encrypted file by Ctrl+O, its password dialog
    // cancelled with Tab Tab Space; the file again, the password typed and Enter.
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
"$VELQUOR" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor 4.0$") || fail 2
xdotool windowactivate --sync $id
# ask: the encrypted file opened by Ctrl+O, its password dialog up and active.
ask() {
  open_by_key || return 1
  open_path "$AES128" || return 1
  _ask_id=$(await $WAIT --onlyvisible --name "^Introduzca la contrase") || return 1
  xdotool windowactivate --sync $_ask_id
}
ask || fail 3
xdotool key Tab Tab space
gone $WAIT --onlyvisible --name "^Introduzca la contrase" || fail 4
xdotool windowactivate --sync $id
ask || fail 5
xdotool type --delay 50 user
xdotool key Return
await $WAIT --name "^Halvenor - aes-128.pdf$" >/dev/null || fail 6
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)", {{"AES128", QString::fromStdString(aes128)}});
    EXPECT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log and /failed (6: the password was not taken)";
}

// The viewer started on the four-page sample under a window manager, its window active and settled
// in opened.ppm; a test's steps follow.
const char* const kSampleStart = R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
"$VELQUOR" "$FILE" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor - sample-pdflatex-4-pages.pdf$") || fail 2
xdotool windowactivate --sync $id
settle /dev/null "$DIR/opened.ppm"
)";

// The sample's first shot, from a run that only opens it; null when the run failed.
QImage OpenedSampleShot(const QString& Dir, const std::string& File)
{
    const int rc = RunInServer(
        Dir, (std::string(kSampleStart) + "kill $app\nwait $app 2>/dev/null\nkill $wm\nexit 0\n").c_str(),
        {{"FILE", QString::fromStdString(File)}});
    return rc == 0 ? QImage(Dir + "/opened.ppm") : QImage();
}

namespace {

// The sample, a folder of the test's own and the sample's first shot (null when the run failed).
struct SampleRun {
    std::string File;
    QString Dir;
    QImage Opened;
};

SampleRun OpenSample()
{
    SampleRun r;
    r.File = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    r.Dir = QString::fromStdString(qvtest::MakeTempDir());
    r.Opened = OpenedSampleShot(r.Dir, r.File);
    return r;
}

} // namespace

TEST(ViewerWindow, XvfbKeysAfterAJumpAndTheZoomEditsBadValues)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "pdftoppm", "openbox", "xprop"}));
    // A first run finds the tool bar and the page in a shot; the layout is the same in the second.
    const SampleRun sample = OpenSample();
    const std::string& file = sample.File;
    const QString& dir = sample.Dir;
    const QImage& opened = sample.Opened;
    ASSERT_FALSE(opened.isNull()) << "see " << dir.toStdString() << "/app.log";
    const ToolBarPlaces places = FindToolBar(opened);
    ASSERT_FALSE(places.PageEdit.isNull()) << "no edits in " << dir.toStdString() << "/opened.ppm";
    const QPoint page = ViewerArea(opened).center();
    const QPoint zoomEdit(places.ZoomEdit.right() - 3, places.ZoomEdit.center().y());
    // The first-page button and the "Vista" menu where the form lays them out (the style's sizes,
    // not the fonts', place the buttons); the button's glyph is there in the shot.
    QPoint first, view;
    {
        qv::TfrmPDFViewerDemo form;
        form.show();
        QToolButton* b = form.ToolButton("First");
        ASSERT_NE(b, nullptr);
        first = QPoint(b->mapTo(&form, b->rect().center()).x(), places.PageEdit.center().y());
        view = form.menuBar()->mapTo(&form, form.menuBar()->actionGeometry(form.View1()->menuAction()).center());
    }
    int glyph = 0;
    for (int y = first.y() - 8; y <= first.y() + 8; ++y)
        for (int x = first.x() - 8; x <= first.x() + 8; ++x)
            glyph += qGray(opened.pixel(x, y)) < 128;
    ASSERT_GT(glyph, 10) << "no |< at " << first.x() << "," << first.y() << " in " << dir.toStdString() << "/opened.ppm";

    // The second: a click on the page and End, then Page Up; a click on the page and the tool
    // bar's first-page button, then Page Down; the last page again, a click on the page and
    // "Vista" -> "Primera", then Page Down. Then the zoom edit: 0 and Enter; "." and Enter, its message boxes answered.
    const int rc = RunInServer(dir, (std::string(kSampleStart) + R"(xdotool mousemove --window $id $PAGE_X $PAGE_Y click 1
xdotool key End
settle "$DIR/opened.ppm" "$DIR/end.ppm"
xdotool key Prior
settle "$DIR/end.ppm" "$DIR/endprior.ppm"
xdotool click 1
xdotool mousemove --window $id $FIRST_X $FIRST_Y click 1
xdotool mousemove --window $id $PAGE_X $PAGE_Y
settle "$DIR/endprior.ppm" "$DIR/first.ppm"
xdotool key Next
settle "$DIR/first.ppm" "$DIR/firstnext.ppm"
xdotool click 1
xdotool key End
settle "$DIR/firstnext.ppm" "$DIR/end2.ppm"
xdotool click 1
xdotool mousemove --window $id $VIEW_X $VIEW_Y click 1
popups_at_least 2 $WAIT || fail 10
xdotool key Down Down Down Down Down Return
xdotool mousemove --window $id $PAGE_X $PAGE_Y
settle "$DIR/end2.ppm" "$DIR/primera.ppm"
xdotool key Next
settle "$DIR/primera.ppm" "$DIR/primeranext.ppm"
xdotool mousemove --window $id $ZOOM_X $ZOOM_Y click 1
xdotool key ctrl+a
xdotool type 0
settle "$DIR/primeranext.ppm" "$DIR/zoomtyped.ppm"
xdotool key Return
xdotool mousemove --window $id $PAGE_X $PAGE_Y
settle "$DIR/zoomtyped.ppm" "$DIR/zoom0.ppm"
xdotool mousemove --window $id $ZOOM_X $ZOOM_Y click 1
xdotool key ctrl+a
xdotool type .
xdotool key Return
# Every message box that comes is answered with Return; boxes counts them.
boxes() { xdotool search --onlyvisible --name "^Halvenor$" 2>/dev/null | sort | tr '\n' ' '; }
await $WAIT --onlyvisible --name "^Halvenor$" >/dev/null || fail 11
now=$(boxes)
seen=""
while [ -n "$now" ]; do
  for b in $now; do
    case " $seen " in *" $b "*) ;; *) seen="$seen $b" ;; esac
  done
  xdotool key Return
  i=0
  while next=$(boxes) && [ "$next" = "$now" ]; do sleep 0.2; i=$((i+1)); [ $i -lt $((WAIT * 5)) ] || fail 12; done
  now=$(boxes)
done
echo $seen | wc -w >"$DIR/boxes"
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)").c_str(),
                               {{"FILE", QString::fromStdString(file)},
                                {"PAGE_X", QString::number(page.x())},
                                {"PAGE_Y", QString::number(page.y())},
                                {"FIRST_X", QString::number(first.x())},
                                {"FIRST_Y", QString::number(first.y())},
                                {"VIEW_X", QString::number(view.x())},
                                {"VIEW_Y", QString::number(view.y())},
                                {"ZOOM_X", QString::number(zoomEdit.x())},
                                {"ZOOM_Y", QString::number(zoomEdit.y())}},
                               // Keys that go nowhere cost a minute each (settle's limit) before the shots show it.
                               600000);
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log, /failed and the shots there";

    // Each jump freed the page that had the focus; the keys after it still turned the page.
    EXPECT_TRUE(PageAtTop(dir, "endprior.ppm", file, 3));
    EXPECT_TRUE(PageAtTop(dir, "first.ppm", file, 1));
    EXPECT_TRUE(PageAtTop(dir, "firstnext.ppm", file, 2));
    EXPECT_TRUE(PageAtTop(dir, "primera.ppm", file, 1));
    EXPECT_TRUE(PageAtTop(dir, "primeranext.ppm", file, 2));

    // A zoom of 0 is the lowest step, 1 %: an A4 page 8 pixels wide (at 0.25 % it would be 2).
    const QImage zoomed(dir + "/zoom0.ppm");
    ASSERT_FALSE(zoomed.isNull());
    EXPECT_NEAR(PageWidth(zoomed.copy(ViewerArea(zoomed))), 8, 2) << dir.toStdString() << "/zoom0.ppm";
    // "." and Enter: one message.
    QFile boxes(dir + "/boxes");
    ASSERT_TRUE(boxes.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(boxes.readAll()).trimmed(), "1");
}

namespace {

// The largest channel difference over the part that A and B (B moved by (Dx, Dy)) both show of
// Area, and how many pixels differ by more than Tolerance there.
std::pair<int, long> Mismatch(const QImage& A, const QImage& B, const QRect& Area, int Dx, int Dy, int Tolerance, int Step = 1)
{
    int most = 0;
    long over = 0;
    const QRect common = Area & Area.translated(-Dx, -Dy);
    for (int y = common.top(); y <= common.bottom(); y += Step)
        for (int x = common.left(); x <= common.right(); x += Step) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x + Dx, y + Dy);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            most = std::max(most, d);
            over += d > Tolerance;
        }
    return {most, over};
}

} // namespace

// Zoomed in to 400 %, the view scrolled by keys and the wheel (down, across and back) shows what the
// same place shows drawn afresh: the parts that came into view one by one meet without a seam.
TEST(ViewerWindow, XvfbScrolledAt400ShowsWhatTheViewDrawnAfreshShows)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "openbox", "xprop"}));
    const SampleRun sample = OpenSample();
    ASSERT_FALSE(sample.Opened.isNull()) << "see " << sample.Dir.toStdString() << "/app.log";
    const QPoint page = ViewerArea(sample.Opened).center();
    const QString& dir = sample.Dir;
    // Three steps in from fit width (150, 200, 400 %); keys scroll 40 pixels a press. A step out and
    // back in draws the whole view again, the page 12 pixels lower and about as far across.
    const int rc = RunInServer(dir, (std::string(kSampleStart) + R"(xdotool mousemove --window $id $PAGE_X $PAGE_Y click 1
ready $id || fail 3
cp "$DIR/opened.ppm" "$DIR/prev.ppm"
for k in 1 2 3; do
  xdotool keydown ctrl key equal keyup ctrl
  settle "$DIR/prev.ppm" "$DIR/in$k.ppm"
  cp "$DIR/in$k.ppm" "$DIR/prev.ppm"
done
for k in Down Down Right Down Right Right Up Left Down Down wheel wheel Right; do
  if [ $k = wheel ]; then xdotool click 5; else xdotool key $k; fi
  settle "$DIR/prev.ppm" "$DIR/step.ppm"
  mv "$DIR/step.ppm" "$DIR/prev.ppm"
done
cp "$DIR/prev.ppm" "$DIR/scrolled.ppm"
xdotool keydown ctrl key minus keyup ctrl
settle "$DIR/scrolled.ppm" "$DIR/out.ppm"
xdotool keydown ctrl key equal keyup ctrl
settle "$DIR/out.ppm" "$DIR/fresh.ppm"
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)").c_str(),
                               {{"FILE", QString::fromStdString(sample.File)},
                                {"PAGE_X", QString::number(page.x())},
                                {"PAGE_Y", QString::number(page.y())}});
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log, /failed and the shots there";

    const QImage zoomed(dir + "/in3.ppm"), scrolled(dir + "/scrolled.ppm"), fresh(dir + "/fresh.ppm");
    ASSERT_FALSE(zoomed.isNull() || scrolled.isNull() || fresh.isNull());
    // At 400 % the page (794 pixels wide at 100 %) fills the view, above the horizontal bar; the
    // text is there.
    const QRect area = ViewerArea(scrolled).adjusted(2, 2, -2, -30);
    ASSERT_FALSE(area.isNull());
    ASSERT_EQ(ViewerArea(fresh).adjusted(2, 2, -2, -30), area);
    EXPECT_GT(InkBox(scrolled, area).width(), area.width() / 2) << dir.toStdString() << "/scrolled.ppm";
    EXPECT_GT(Mismatch(zoomed, scrolled, area, 0, 0, 48, 2).second, 1000) << "the view did not move";
    // Where the fresh view has the page, found over every place a few dozen pixels around.
    int bestX = 0, bestY = 0;
    long best = LONG_MAX;
    for (int dy = -40; dy <= 40; ++dy)
        for (int dx = -40; dx <= 40; ++dx)
            if (const long n = Mismatch(scrolled, fresh, area, dx, dy, 48, 4).second; n < best)
                best = n, bestX = dx, bestY = dy;
    // The painter's smoothed lines may come out a few levels apart at another offset; a part drawn
    // out of place or a glyph drawn another way is tens of levels off.
    const auto [most, over] = Mismatch(scrolled, fresh, area, bestX, bestY, 8);
    EXPECT_LE(most, 8) << "fresh view " << bestX << "," << bestY << " off; shots in " << dir.toStdString();
    EXPECT_EQ(over, 0);
}

// ---- Links, the screen's annotations, the zoom edit's keys and the commands without a document ----

namespace {

// Where the user-space point (X, Y) of a page whose box starts at (Left, Top) and is Width points
// wide falls in a shot whose page the peer view V placed.
QPoint ShotPoint(const PeerView& V, double Left, double Top, double Width, double X, double Y)
{
    const double k = V.Width / Width;
    return QPoint(qRound(V.X0 + (X - Left) * k), qRound(V.Y0 + (Top - Y) * k));
}

// The page of a named destination as pdfinfo lists it; 0 when it lists none.
int PeerDestinationPage(const std::string& File, const std::string& Name)
{
    std::string out;
    if (qvtest::RunCommand("pdfinfo -dests " + qvtest::ShellQuote(File), &out) != 0)
        return 0;
    for (const QString& line : QString::fromStdString(out).split('\n'))
        if (line.trimmed().endsWith(QString::fromStdString("\"" + Name + "\"")))
            return line.trimmed().section(' ', 0, 0).toInt();
    return 0;
}

QString ReadText(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ViewerWindow, XvfbLinksGoToTheDesktopsOpenerAndToTheirPages)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "pdftoppm", "pdfinfo", "openbox", "xprop"}));
    const std::string link = qvtest::CorpusFile("files/sample-libre-office-link.pdf");
    const std::string lecture = qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // The desktop's opener, as the program finds it on its path: it only writes down what it is given.
    ASSERT_TRUE(QDir().mkpath(dir + "/bin"));
    {
        QFile opener(dir + "/bin/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$DIR/opened\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Inside the server, under a window manager: the program started with the file of one web
    // link, then with the lecture script turned to its table of contents (page 4). A first run
    // takes the shots that place the links; the second also clicks them.
    const char* script = R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
export PATH="$DIR/bin:$PATH"
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
run() {
  "$VELQUOR" "$1" >>"$DIR/app.log" 2>&1 &
  app=$!
  id=$(await $WAIT --name "$2") || return 1
  xdotool windowactivate --sync $id
}
stop() {
  kill $app
  wait $app 2>/dev/null
  app=
  gone $WAIT --name "^Halvenor"
}
run "$LINK" "^Halvenor - sample-libre-office-link.pdf$" || fail 2
settle /dev/null "$DIR/link.ppm"
if [ -n "$LINK_X" ]; then
  xdotool mousemove --window $id $LINK_X $LINK_Y click 1
  i=0
  while [ ! -s "$DIR/opened" ] && [ $i -lt $((WAIT * 2)) ]; do sleep 0.5; i=$((i+1)); done
  ready $id
  shot "$DIR/clicked.ppm"
fi
stop || fail 3
run "$LECTURE" "^Halvenor - sample-GeoTopo-komprimiert.pdf$" || fail 4
settle /dev/null "$DIR/start.ppm"
xdotool key Next Next Next
settle "$DIR/start.ppm" "$DIR/toc.ppm"
if [ -n "$TOC_X" ]; then
  xdotool mousemove --window $id $TOC_X $TOC_Y click 1
  settle "$DIR/toc.ppm" "$DIR/jumped.ppm"
fi
stop || fail 5
kill $wm
exit 0
)";
    const std::vector<std::pair<QString, QString>> files = {{"LINK", QString::fromStdString(link)},
                                                            {"LECTURE", QString::fromStdString(lecture)}};
    ASSERT_EQ(RunInServer(dir, script, files), 0) << "see " << dir.toStdString() << "/app.log and /failed";

    // The web link (qpdf --json: /Rect [92.043 771.389 217.757 785.189] on an A4 page) and the
    // contents' entry for section.55 on page 4 (/Rect [105.416 640.17 215.122 649.676]).
    const PeerView onLink = CompareWithPeer(QImage(dir + "/link.ppm"), link, 1, 0, dir.toStdString());
    ASSERT_TRUE(onLink.Error.empty()) << onLink.Error << " in " << dir.toStdString() << "/link.ppm";
    const PeerView onToc = CompareWithPeer(QImage(dir + "/toc.ppm"), lecture, 4, 0, dir.toStdString());
    ASSERT_TRUE(onToc.Error.empty()) << onToc.Error << " in " << dir.toStdString() << "/toc.ppm";
    ASSERT_GE(onToc.Best.ExpectedCovered, 0.97) << "page 4 not in view: " << dir.toStdString() << "/toc.ppm";
    const QPoint linkAt = ShotPoint(onLink, 0, 841.89, 595.3, (92.043 + 217.757) / 2, (771.389 + 785.189) / 2);
    const QPoint tocAt = ShotPoint(onToc, 0, 841.89, 595.276, (105.416 + 215.122) / 2, (640.17 + 649.676) / 2);
    const int target = PeerDestinationPage(lecture, "section.55");
    ASSERT_GT(target, 4);

    ASSERT_EQ(RunInServer(dir, script,
                          {files[0], files[1], {"LINK_X", QString::number(linkAt.x())}, {"LINK_Y", QString::number(linkAt.y())},
                           {"TOC_X", QString::number(tocAt.x())}, {"TOC_Y", QString::number(tocAt.y())}},
                          600000),
              0)
        << "see " << dir.toStdString() << "/app.log and /failed";
    // The opener got the address, and nothing else on screen changed.
    EXPECT_EQ(ReadText(dir + "/opened"), "https://martin-thoma.com/\n");
    const long changed = DifferentPixels(QImage(dir + "/link.ppm"), QImage(dir + "/clicked.ppm"));
    EXPECT_GE(changed, 0);
    EXPECT_LE(changed, 48) << dir.toStdString() << "/clicked.ppm";
    // The entry's page at the top of the view.
    EXPECT_TRUE(PageAtTop(dir, "jumped.ppm", lecture, target));
}

// The form's "Réinitialiser" push button has an appearance and no /F (so no Print flag): at 100 %
// the viewer shows it as pdftoppm draws the page at 96 dpi.
TEST(ViewerWindow, XvfbAButtonWithoutThePrintFlagShowsAsThePeerDrawsIt)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "pdftoppm", "openbox", "xprop"}));
    const std::string file = qvtest::CorpusFile("files/pdfjs-160F-2019.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    ASSERT_EQ(RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
"$VELQUOR" "$FILE" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor - pdfjs-160F-2019.pdf$") || fail 2
xdotool windowactivate --sync $id
settle /dev/null "$DIR/opened.ppm"
xdotool keydown ctrl key 1 keyup ctrl
settle "$DIR/opened.ppm" "$DIR/actual.ppm"
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)", {{"FILE", QString::fromStdString(file)}}),
              0)
        << "see " << dir.toStdString() << "/app.log and /failed";
    const QImage shot(dir + "/actual.ppm");
    ASSERT_FALSE(shot.isNull());
    const PeerView v = CompareWithPeer(shot, file, 1, 0, dir.toStdString());
    ASSERT_TRUE(v.Error.empty()) << v.Error;
    // 595.2 points at 96 dpi.
    EXPECT_NEAR(v.Width, 794, 2);
    const QImage poppler = qvtest::RenderPoppler(file, dir.toStdString(), 1, 96);
    const QImage mutool = qvtest::RenderMutool(file, dir.toStdString(), 1, 96);
    ASSERT_FALSE(poppler.isNull());
    ASSERT_FALSE(mutool.isNull());
    // The button (/Rect [34.09 742.56 153.63 762.67] on the media box [-11.96 11.99 583.24 853.67])
    // in pixels at 96 dpi, edges included.
    const QRect button(61, 121, 161, 28);
    const QImage theirs = poppler.copy(button);
    QImage ours;
    double differ = 1;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            const QImage cut = shot.copy(button.translated(v.X0 + dx, v.Y0 + dy));
            if (const double d = qvtest::DifferShare(cut, theirs); d < differ) {
                differ = d;
                ours = cut;
            }
        }
    // The tests' tolerance: pixels differ by more than 48 in a channel no more often than
    // max(1 %, 1.5 × mutool's share against pdftoppm) (the peers draw the caption's glyphs apart).
    const double peers = qvtest::DifferShare(mutool.copy(button), theirs);
    RecordProperty("button_differ", std::to_string(differ));
    RecordProperty("button_peers", std::to_string(peers));
    EXPECT_LE(differ, std::max(0.01, 1.5 * peers)) << dir.toStdString() << "/actual.ppm";
    // Its face is pdftoppm's colour (a page without the button is white there, within 48 of it).
    int face = 0;
    for (int y = 0; y < theirs.height(); ++y)
        for (int x = 0; x < theirs.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            face += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) <= 8;
        }
    const double faceShare = double(face) / (theirs.width() * theirs.height());
    RecordProperty("button_face", std::to_string(faceShare));
    EXPECT_GE(faceShare, 0.5) << dir.toStdString() << "/actual.ppm";
}

// Enter in the zoom edit gives the keys back: Page Down then turns the page. "." and Enter is
// reported once, also when the page is clicked afterwards.
TEST(ViewerWindow, XvfbZoomEditGivesTheKeysBackAndReportsABadValueOnce)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "pdftoppm", "openbox", "xprop"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // A first run finds the tool bar and the page in a shot; the layout is the same in the second.
    const QImage opened = OpenedSampleShot(dir, file);
    ASSERT_FALSE(opened.isNull()) << "see " << dir.toStdString() << "/app.log";
    const ToolBarPlaces places = FindToolBar(opened);
    ASSERT_FALSE(places.ZoomEdit.isNull()) << "no edits in " << dir.toStdString() << "/opened.ppm";
    const QPoint page = ViewerArea(opened).center();
    const QPoint zoomEdit(places.ZoomEdit.right() - 3, places.ZoomEdit.center().y());

    const int rc = RunInServer(dir, (std::string(kSampleStart) + R"(xdotool mousemove --window $id $ZOOM_X $ZOOM_Y click 1
xdotool key ctrl+a
xdotool type 100
settle "$DIR/opened.ppm" "$DIR/typed.ppm"
xdotool key Return
settle "$DIR/typed.ppm" "$DIR/zoom100.ppm"
xdotool key Next
settle "$DIR/zoom100.ppm" "$DIR/next.ppm"
xdotool mousemove --window $id $ZOOM_X $ZOOM_Y click 1
xdotool key ctrl+a
xdotool type .
xdotool key Return
box=$(await $WAIT --onlyvisible --name "^Halvenor$") || fail 10
echo 1 >"$DIR/boxes"
xdotool windowactivate --sync $box
xdotool key Return
gone $WAIT --onlyvisible --name "^Halvenor$" || fail 11
# The page clicked with the "." still in the edit: no box comes again (ten seconds).
xdotool mousemove --window $id $PAGE_X $PAGE_Y click 1
if again=$(await 10 --onlyvisible --name "^Halvenor$"); then
  echo 2 >"$DIR/boxes"
  xdotool windowactivate --sync $again
  xdotool key Return
fi
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)").c_str(),
                               {{"FILE", QString::fromStdString(file)},
                                {"PAGE_X", QString::number(page.x())},
                                {"PAGE_Y", QString::number(page.y())},
                                {"ZOOM_X", QString::number(zoomEdit.x())},
                                {"ZOOM_Y", QString::number(zoomEdit.y())}},
                               600000);
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log, /failed and the shots there";
    // 100 %: an A4 page 794 pixels wide; Page Down then showed page 2 at the top.
    EXPECT_NEAR(PageWidth(QImage(dir + "/zoom100.ppm")), 794, 1) << dir.toStdString() << "/zoom100.ppm";
    EXPECT_TRUE(PageAtTop(dir, "next.ppm", file, 2));
    EXPECT_EQ(ReadText(dir + "/boxes").trimmed(), "1");
}

// A file on the command line that does not exist: the message of a failed open, over the main
// window, which stays. Without a document the search button, Ctrl+F and the page and zoom edits
// are off; with one they are on.
TEST(ViewerWindow, XvfbAMissingFileIsReportedOverTheWindowAndTheCommandsWaitForADocument)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "openbox", "xprop", "xwininfo"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
fail() { echo "step $1" >"$DIR/failed"; [ -n "$app" ] && kill $app; kill $wm; exit $1; }
start_wm || fail 1
"$VELQUOR" "$DIR/no-such-file.pdf" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await $WAIT --name "^Halvenor 4.0$") || fail 2
box=$(await $WAIT --onlyvisible --name "^Halvenor$") || fail 3
# corners ID: the window's place and size on the screen.
corners() { xwininfo -id $1 | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /^  Width:/ {w=$NF} /^  Height:/ {h=$NF} END {print x, y, w, h}'; }
ready $box || fail 3
echo "$id" >"$DIR/main"
xprop -id $box WM_TRANSIENT_FOR >"$DIR/transient"
corners $id >"$DIR/main.place"
corners $box >"$DIR/box.place"
xdotool windowactivate --sync $box
xdotool key Return
gone $WAIT --onlyvisible --name "^Halvenor$" || fail 4
xdotool search --name "^Halvenor 4.0$" >"$DIR/kept" || fail 5
xdotool windowactivate --sync $id
settle /dev/null "$DIR/empty.ppm"
xdotool key ctrl+f
# A key that must change nothing has no event to wait for: two seconds are its chance to.
sleep 2
shot "$DIR/ctrlf.ppm"
open_by_key || fail 6
open_path "$FILE" || fail 6
await $WAIT --name "^Halvenor - sample-pdflatex-4-pages.pdf$" >/dev/null || fail 7
settle "$DIR/empty.ppm" "$DIR/opened.ppm"
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)", {{"FILE", QString::fromStdString(file)}});
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log, /failed and the shots there";

    // The box is the main window's (transient for it) and lies over it.
    bool ok = false;
    const qulonglong main = ReadText(dir + "/main").trimmed().toULongLong(&ok);
    ASSERT_TRUE(ok);
    const QString transient = ReadText(dir + "/transient");
    const QRegularExpressionMatch owner = QRegularExpression("window id # (0x[0-9a-fA-F]+)").match(transient);
    ASSERT_TRUE(owner.hasMatch()) << transient.toStdString();
    EXPECT_EQ(owner.captured(1).toULongLong(&ok, 16), main);
    auto place = [&dir](const char* Name) {
        const QStringList v = ReadText(dir + "/" + Name).simplified().split(' ');
        return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
    };
    const QRect window = place("main.place"), box = place("box.place");
    ASSERT_FALSE(window.isEmpty());
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(window.contains(box.center())) << "box at " << box.x() << "," << box.y();
    EXPECT_FALSE(ReadText(dir + "/kept").trimmed().isEmpty());

    // The edits, where the opened document shows them white, are greyed without one; no command
    // right of the zoom edit (zoom in, rotate, search) shows its glyph; Ctrl+F changes nothing.
    const QImage empty(dir + "/empty.ppm"), opened(dir + "/opened.ppm");
    const ToolBarPlaces places = FindToolBar(opened);
    ASSERT_FALSE(places.ZoomEdit.isNull()) << dir.toStdString() << "/opened.ppm";
    EXPECT_EQ(places.AfterZoom.size(), 3u) << dir.toStdString() << "/opened.ppm";
    for (const QRect& edit : {places.PageEdit, places.ZoomEdit}) {
        const QRgb inside = empty.pixel(edit.left() + 2, edit.center().y());
        EXPECT_NE(inside, qRgb(255, 255, 255)) << "an edit at " << edit.x() << " is on: " << dir.toStdString();
    }
    EXPECT_TRUE(CommandsRightOf(empty, places.ZoomEdit).empty()) << dir.toStdString() << "/empty.ppm";
    const long changed = DifferentPixels(empty, QImage(dir + "/ctrlf.ppm"));
    EXPECT_GE(changed, 0);
    EXPECT_LE(changed, 48) << dir.toStdString() << "/ctrlf.ppm";
}

// Ctrl+O with a document shown, of a text file and of a file in which no page is found: each gets
// its message over the window, and the window behind stays as it was (title, page, tool bar); the
// keys then go on turning the document's pages.
TEST(ViewerWindow, XvfbAFailedOpenLeavesTheWindowAsItWas)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare", "pdftoppm", "openbox", "xprop"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const std::string noPages = qvtest::CorpusFile("files/pdfjs-poppler-395-0-fuzzed.pdf");
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    {
        QFile text(dir + "/notes.txt");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Plain text, not a PDF.\n");
    }
    const int rc = RunInServer(dir, (std::string(kSampleStart) + R"(xdotool key Next
settle "$DIR/opened.ppm" "$DIR/before.ppm"
n=0
for f in "$DIR/notes.txt" "$NO_PAGES"; do
  n=$((n+1))
  open_by_key || fail $((10+n))
  open_path "$f" || fail $((10+n))
  box=$(await $WAIT --onlyvisible --name "^Halvenor$") || fail $((20+n))
  ready $box || fail $((20+n))
  # The whole screen with the message up, and the main window's title meanwhile.
  import -window root "ppm:$DIR/message$n.ppm"
  xdotool search --name "^Halvenor - sample-pdflatex-4-pages.pdf$" >"$DIR/titled$n"
  xdotool windowactivate --sync $box
  xdotool key Return
  gone $WAIT --onlyvisible --name "^Halvenor$" || fail $((30+n))
  xdotool windowactivate --sync $id
  settle /dev/null "$DIR/after$n.ppm"
done
xdotool key Next
settle "$DIR/after2.ppm" "$DIR/next.ppm"
kill $app
wait $app 2>/dev/null
kill $wm
exit 0
)").c_str(),
                               {{"FILE", QString::fromStdString(file)}, {"NO_PAGES", QString::fromStdString(noPages)}},
                               600000);
    ASSERT_EQ(rc, 0) << "see " << dir.toStdString() << "/app.log, /failed and the shots there";
    EXPECT_TRUE(PageAtTop(dir, "before.ppm", file, 2));
    const QImage before(dir + "/before.ppm");
    for (const char* n : {"1", "2"}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(ReadText(dir + "/titled" + n).trimmed().isEmpty()) << "the title changed";
        const long changed = DifferentPixels(before, QImage(dir + "/after" + n + ".ppm"));
        EXPECT_GE(changed, 0);
        EXPECT_LE(changed, 48) << dir.toStdString() << "/after" << n << ".ppm";
    }
    // The tool bar's commands stay on, and the keys turn the document's pages on.
    const ToolBarPlaces places = FindToolBar(QImage(dir + "/after2.ppm"));
    ASSERT_FALSE(places.ZoomEdit.isNull()) << dir.toStdString() << "/after2.ppm";
    EXPECT_EQ(places.AfterZoom.size(), 3u) << dir.toStdString() << "/after2.ppm";
    EXPECT_TRUE(PageAtTop(dir, "next.ppm", file, 3));
}

// A wait that runs out fails the script and says what it awaited and what the screen showed; a
// window that never settles into a change says what the last shot was.
TEST(ViewerWindow, XvfbAWaitPastItsLimitSaysWhatItAwaitedAndSaw)
{
    ASSERT_TRUE(qvtest::RequireTools({"Xvfb", "xdotool", "import", "compare"}));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const QByteArray saved = qgetenv("QV_WAIT");
    qputenv("QV_WAIT", "2");
    const int rc = RunInServer(dir, R"(#!/bin/sh
export QT_QPA_PLATFORM=xcb
"$VELQUOR" >>"$DIR/app.log" 2>&1 &
app=$!
id=$(await 900 --name "^Halvenor 4.0$") || { kill $app; exit 1; }
settle /dev/null "$DIR/still.ppm"
await $WAIT --name "^No such window$" >/dev/null && { kill $app; exit 2; }
settle "$DIR/still.ppm" "$DIR/unchanged.ppm"
kill $app
wait $app 2>/dev/null
exit 3
)", {}, 1700000);
    if (saved.isNull())
        qunsetenv("QV_WAIT");
    else
        qputenv("QV_WAIT", saved);
    ASSERT_EQ(rc, 3) << WhyItFailed(dir);
    const std::string why = WhyItFailed(dir);
    EXPECT_NE(why.find("awaited 2 s a window: --name ^No such window$; shown: "), std::string::npos) << why;
    EXPECT_NE(why.find("Halvenor 4.0"), std::string::npos) << why;
    EXPECT_NE(why.find("awaited 2 s a still window unlike " + dir.toStdString() + "/still.ppm"), std::string::npos)
        << why;
    EXPECT_NE(why.find("the last shot was the same as"), std::string::npos) << why;
}
