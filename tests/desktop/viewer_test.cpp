// qsx view on a real X server (Xvfb, started around this suite by ctest): the
// window's view against `qsx show` at the same size, keys, a resize, the
// clipboard, printing and a file that is not a show. Every wait is on what the
// window shows (or what the printer received), never a fixed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/example_show.h"
#include "support/plugin_fixture.h"
#include "support/printing/test_printer.h"
#include "support/run_command.h"
#include "support/show_builder.h"

extern char** environ;

namespace qsx::test {
namespace {

const std::string kQsx = QSX_BINARY_DIR "/qsx";
constexpr auto kPatience = std::chrono::seconds(20);

// What `xwd` writes of a window: 24-bit pixels, 0x00RRGGBB.
struct Capture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t Be32(const std::string& d, size_t at) {
  return (uint32_t{static_cast<uint8_t>(d[at])} << 24) |
         (uint32_t{static_cast<uint8_t>(d[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(d[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(d[at + 3])};
}

std::optional<Capture> ReadXwd(const std::string& d) {
  if (d.size() < 100) return std::nullopt;
  const uint32_t headerSize = Be32(d, 0);
  const uint32_t width = Be32(d, 16), height = Be32(d, 20);
  const uint32_t byteOrder = Be32(d, 28), bitsPerPixel = Be32(d, 44), bytesPerLine = Be32(d, 48);
  const uint32_t colours = Be32(d, 76);
  const size_t start = headerSize + size_t{colours} * 12;
  if (bitsPerPixel != 32 || start + size_t{bytesPerLine} * height > d.size()) return std::nullopt;
  Capture c;
  c.width = static_cast<int32_t>(width);
  c.height = static_cast<int32_t>(height);
  c.pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = start + size_t{y} * bytesPerLine + size_t{x} * 4;
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        const uint32_t byte = static_cast<uint8_t>(d[at + i]);
        v |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
      }
      c.pixels[size_t{y} * width + x] = v & 0xFFFFFF;
    }
  }
  return c;
}

// How far a part of the window is from a picture: the web tests' measure (the
// mean difference per channel, and the share of pixels with a channel off by
// more than 32).
struct Difference {
  double mean = 1e9;
  double offShare = 1;
  bool Within() const { return mean <= 1.0 && offShare <= 0.005; }
};

Difference Compare(const Capture& c, int32_t ox, int32_t oy, const gdi::Image& ref) {
  Difference d;
  if (ox + ref.Width() > c.width || oy + ref.Height() > c.height) return d;
  double sum = 0;
  int64_t off = 0;
  for (int32_t y = 0; y < ref.Height(); ++y) {
    for (int32_t x = 0; x < ref.Width(); ++x) {
      const uint32_t a = c.At(ox + x, oy + y);
      const gdi::ColorRef b = ref.PixelAt(x, y);  // 0x00BBGGRR
      const int dr = std::abs(static_cast<int>((a >> 16) & 255) - static_cast<int>(b & 255));
      const int dg = std::abs(static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255));
      const int db = std::abs(static_cast<int>(a & 255) - static_cast<int>((b >> 16) & 255));
      sum += dr + dg + db;
      if (dr > 32 || dg > 32 || db > 32) ++off;
    }
  }
  const double n = static_cast<double>(ref.Width()) * ref.Height();
  d.mean = sum / (3 * n);
  d.offShare = static_cast<double>(off) / n;
  return d;
}

// Where `ref` lies in the capture, within the first `reachX` x `reachY` offsets.
std::optional<std::pair<int32_t, int32_t>> FindPicture(const Capture& shot, const gdi::Image& ref,
                                                       int32_t reachX, int32_t reachY,
                                                       Difference* best) {
  for (int32_t oy = 0; oy + ref.Height() <= shot.height && oy < reachY; ++oy) {
    for (int32_t ox = 0; ox + ref.Width() <= shot.width && ox < reachX; ++ox) {
      // Cheap rejection: one row first.
      bool rowMatches = true;
      for (int32_t x = 0; x < ref.Width() && rowMatches; x += 7) {
        const uint32_t a = shot.At(ox + x, oy + ref.Height() / 2);
        const gdi::ColorRef b = ref.PixelAt(x, ref.Height() / 2);
        const uint32_t rgb = ((b & 255) << 16) | (b & 0xFF00) | ((b >> 16) & 255);
        rowMatches = std::abs(static_cast<int>(a >> 16) - static_cast<int>(rgb >> 16)) < 48 &&
                     std::abs(static_cast<int>(a & 255) - static_cast<int>(rgb & 255)) < 48;
      }
      if (!rowMatches) continue;
      const Difference d = Compare(shot, ox, oy, ref);
      if (d.mean < best->mean) *best = d;
      if (d.Within()) return std::make_pair(ox, oy);
    }
  }
  return std::nullopt;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `qsx show` of `show` in a window of `size`, `lines` down.
std::unique_ptr<gdi::Image> ShowPicture(const std::string& show, gdi::Size size, int lines,
                                        const std::string& out) {
  const CommandResult r = RunCommand(kQsx, {"show", show, "-s",
                                            std::to_string(size.cx) + "x" + std::to_string(size.cy),
                                            "--scroll", std::to_string(lines), "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return gdi::Image::ReadPng(out);
}

// `qsx render` of slide `slide` (from 1) of `show` alone at `size`.
std::unique_ptr<gdi::Image> SlidePicture(const std::string& show, int slide, gdi::Size size,
                                         const std::string& out) {
  const CommandResult r =
      RunCommand(kQsx, {"render", show, "-p", std::to_string(slide), "-s",
                        std::to_string(size.cx) + "x" + std::to_string(size.cy), "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return gdi::Image::ReadPng(out);
}

// One `qsx view` process and its window.
class Viewer {
 public:
  Viewer(const std::vector<std::string>& args, const std::string& dir) : dir_(dir) {
    std::vector<std::string> argv = {kQsx, "view"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = {"GSK_RENDERER=cairo", "GTK_A11Y=none",
                                    "XDG_DATA_HOME=" + dir + "/data"};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    if (posix_spawn(&pid_, kQsx.c_str(), nullptr, nullptr, cargv.data(), cenv.data()) != 0)
      pid_ = -1;
  }
  ~Viewer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The window, once it is on screen; 0 when none came.
  std::string Window() {
    if (!window_.empty()) return window_;
    WaitFor([&] {
      const CommandResult r =
          RunCommand("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid_)});
      if (r.exitCode != 0 || r.out.empty()) return false;
      window_ = r.out.substr(0, r.out.find('\n'));
      return true;
    });
    return window_;
  }

  std::optional<Capture> Shot() { return ShotOf(Window()); }

  std::optional<Capture> ShotOf(const std::string& window) {
    const std::string file = dir_ + "/window.xwd";
    const CommandResult r =
        RunCommand("/bin/sh", {"-c", "xwd -silent -id " + window + " > " + file});
    if (r.exitCode != 0) return std::nullopt;
    return ReadXwd(ReadFile(file));
  }

  void Keys(const std::string& keys) { KeysTo(Window(), keys); }

  static void KeysTo(const std::string& window, const std::string& keys) {
    RunCommand("/usr/bin/xdotool", {"windowfocus", "--sync", window});
    RunCommand("/usr/bin/xdotool", {"key", "--clearmodifiers", keys});
  }

  // Types `text` into whatever has the focus in `window`.
  static void TypeInto(const std::string& window, const std::string& text) {
    RunCommand("/usr/bin/xdotool", {"windowfocus", "--sync", window});
    RunCommand("/usr/bin/xdotool", {"type", "--delay", "5", text});
  }

  // The program's window titled `title`, once it is on screen; empty when
  // none came.
  std::string WindowTitled(const std::string& title) {
    std::string found;
    WaitFor([&] {
      const CommandResult r =
          RunCommand("/usr/bin/xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                          std::to_string(pid_), "--name", "^" + title + "$"});
      if (r.exitCode != 0 || r.out.empty()) return false;
      found = r.out.substr(0, r.out.find('\n'));
      return true;
    });
    return found;
  }

  // The titles of the program's windows on screen, in any order.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    const CommandResult r =
        RunCommand("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid_)});
    size_t at = 0;
    while (at < r.out.size()) {
      const size_t end = r.out.find('\n', at);
      const std::string id = r.out.substr(at, end - at);
      at = end == std::string::npos ? r.out.size() : end + 1;
      const CommandResult name = RunCommand("/usr/bin/xdotool", {"getwindowname", id});
      if (name.exitCode == 0) titles.push_back(name.out.substr(0, name.out.find('\n')));
    }
    return titles;
  }

  // Waits until the view shows `ref` somewhere in the window; where it found
  // it (the frame's place, the same on every capture).
  std::optional<std::pair<int32_t, int32_t>> WaitForView(const gdi::Image& ref,
                                                         Difference* last = nullptr) {
    std::optional<std::pair<int32_t, int32_t>> found;
    Difference best;
    WaitFor([&] {
      auto shot = Shot();
      if (!shot) return false;
      if (place_) {
        best = Compare(*shot, place_->first, place_->second, ref);
        if (best.Within()) found = place_;
        return found.has_value();
      }
      // The view lies under the header bar, inside the window's border.
      found = FindPicture(*shot, ref, 40, 160, &best);
      place_ = found;
      return found.has_value();
    });
    if (last) *last = best;
    return found;
  }

  // Waits for the process to end; its exit status, or -1.
  int Wait() {
    int status = 0;
    int result = -1;
    WaitFor([&] {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done != pid_) return false;
      pid_ = -1;
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    });
    return result;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::string window_;
  std::optional<std::pair<int32_t, int32_t>> place_;
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    example = dir.Write("tour.qsx", ExampleShow());
  }
  std::string Out(const std::string& name) const { return dir.Path() + "/" + name; }

  TempDir dir;
  std::string example;
};

constexpr gdi::Size kView{800, 400};
const std::vector<std::string> kSized = {"-s", "800x400"};

TEST_F(ViewerTest, TheViewIsThePluginsViewAndFollowsKeysAndResizes) {
  auto first = ShowPicture(example, kView, 0, Out("s0.png"));
  auto third = ShowPicture(example, kView, 2, Out("s2.png"));
  ASSERT_TRUE(first && third);
  std::vector<std::string> args = kSized;
  args.push_back(example);
  Viewer viewer(args, dir.Path());
  ASSERT_FALSE(viewer.Window().empty());
  Difference d;
  const auto place = viewer.WaitForView(*first, &d);
  ASSERT_TRUE(place) << "the first slide never showed as qsx show draws it: mean " << d.mean
                     << ", " << d.offShare * 100 << " % off";

  viewer.Keys("Next");
  viewer.Keys("Next");
  EXPECT_TRUE(viewer.WaitForView(*third, &d))
      << "Page Down twice is not --scroll 2: mean " << d.mean << ", " << d.offShare * 100
      << " % off";
  viewer.Keys("Home");
  ASSERT_TRUE(viewer.WaitForView(*first, &d));

  // Larger by 100 x 80: the view is too, and is drawn again at its new size.
  const auto before = viewer.Shot();
  ASSERT_TRUE(before);
  RunCommand("/usr/bin/xdotool", {"windowsize", "--sync", viewer.Window(),
                                  std::to_string(before->width + 100),
                                  std::to_string(before->height + 80)});
  const gdi::Size larger{kView.cx + 100, kView.cy + 80};
  auto resized = ShowPicture(example, larger, 0, Out("big.png"));
  ASSERT_TRUE(resized);
  EXPECT_TRUE(viewer.WaitForView(*resized, &d))
      << "the resized view: mean " << d.mean << ", " << d.offShare * 100 << " % off";
}

TEST_F(ViewerTest, CopyPutsTheCurrentSlidesTextOnTheClipboard) {
  std::vector<std::string> args = kSized;
  args.push_back(example);
  Viewer viewer(args, dir.Path());
  auto first = ShowPicture(example, kView, 0, Out("s0.png"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(viewer.WaitForView(*first));
  // The first slide whose text is not empty.
  int slide = 0;
  std::string expected;
  for (int k = 1; k <= 20 && expected.empty(); ++k) {
    const CommandResult text = RunCommand(kQsx, {"text", example, "-p", std::to_string(k)});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    expected = text.out;
    slide = k;
  }
  ASSERT_FALSE(expected.empty());
  for (int k = 1; k < slide; ++k) viewer.Keys("Next");
  viewer.Keys("ctrl+c");
  std::string clipboard;
  EXPECT_TRUE(WaitFor([&] {
    const CommandResult r =
        RunCommand("/usr/bin/xclip", {"-selection", "clipboard", "-o"}, 5);
    clipboard = r.out;
    return r.exitCode == 0 && clipboard == expected;
  })) << "clipboard: '" << clipboard << "', qsx text: '" << expected << "'";
}

TEST_F(ViewerTest, PrintSendsAJobPerSlideToThePrinterGiven) {
  TestPrinter printer;
  ASSERT_TRUE(printer.Ok()) << printer.Error();
  const std::string show = dir.Write("three.qsx", ColourShow(3));
  Viewer viewer({"-s", "800x400", "-P", printer.Uri(), show}, dir.Path());
  auto first = ShowPicture(show, kView, 0, Out("c0.png"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(viewer.WaitForView(*first));
  viewer.Keys("ctrl+p");
  EXPECT_TRUE(WaitFor([&] { return printer.Jobs().size() >= 3; }));
  const auto jobs = printer.Jobs();
  EXPECT_EQ(jobs.size(), 3u);
  for (const TestPrinter::Job& job : jobs) EXPECT_EQ(job.name, "The Viewer file ");
  // The window is still there, and closes.
  viewer.Keys("ctrl+w");
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(ViewerTest, AFileThatIsNotAShowOpensAWindowThatSaysSo) {
  const std::string bad = dir.Write("notes.qsx", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  Viewer viewer({"-s", "800x400", bad}, dir.Path());
  ASSERT_FALSE(viewer.Window().empty());
  const CommandResult name = RunCommand("/usr/bin/xdotool", {"getwindowname", viewer.Window()});
  EXPECT_EQ(name.out, "notes.qsx\n");
  // No view with its scroll bar: the window's body is one message in words
  // (dark text on the window's face), nowhere the plug-in's white page.
  bool text = false;
  EXPECT_TRUE(WaitFor([&] {
    auto shot = viewer.Shot();
    if (!shot) return false;
    int dark = 0, white = 0;
    for (int32_t y = shot->height / 3; y < shot->height * 2 / 3; ++y) {
      for (int32_t x = 0; x < shot->width; ++x) {
        const uint32_t p = shot->At(x, y);
        if ((p >> 16) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96) ++dark;
        if (p == 0xFFFFFF) ++white;
      }
    }
    text = dark > 50;
    return text && white < shot->width * 4;
  }));
  EXPECT_TRUE(text);
  viewer.Keys("ctrl+w");
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(ViewerTest, FindGoesToTheNextSlideWhoseTextHoldsTheWords) {
  // Of the example show's slides, the 10th and the 15th hold "bold".
  std::vector<std::string> args = kSized;
  args.push_back(example);
  Viewer viewer(args, dir.Path());
  auto first = ShowPicture(example, kView, 0, Out("s0.png"));
  auto tenth = ShowPicture(example, kView, 9, Out("s9.png"));
  auto last = ShowPicture(example, kView, 14, Out("s14.png"));
  ASSERT_TRUE(first && tenth && last);
  ASSERT_TRUE(viewer.WaitForView(*first));
  Difference d;
  // The search bar takes room from the view while it is open; once it is
  // closed the view is as tall as before and shows the slide found whole.
  struct Search {
    const char* words;
    const gdi::Image* lands;
    const char* what;
  };
  for (const Search& search : {Search{"bold", tenth.get(), "the first slide after the top one"},
                               Search{"BOLD", last.get(), "the next one, in any case"},
                               Search{"no such words", last.get(), "none: the view stays"}}) {
    viewer.Keys("ctrl+f");
    Viewer::TypeInto(viewer.Window(), search.words);
    viewer.Keys("Return");
    viewer.Keys("Escape");
    EXPECT_TRUE(viewer.WaitForView(*search.lands, &d))
        << search.words << ": " << search.what << ": mean " << d.mean << ", " << d.offShare * 100
        << " % off";
  }
  // The fonts the slides' text was drawn with are released at the exit.
  viewer.Keys("ctrl+w");
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(ViewerTest, PresentingShowsOneSlideFittedAndEscapeReturnsToTheView) {
  std::vector<std::string> args = kSized;
  args.push_back(example);
  Viewer viewer(args, dir.Path());
  auto first = ShowPicture(example, kView, 0, Out("s0.png"));
  auto third = ShowPicture(example, kView, 2, Out("s2.png"));
  ASSERT_TRUE(first && third);
  ASSERT_TRUE(viewer.WaitForView(*first));
  // Without a window manager the window is not made full screen: the slide
  // is fitted into all of the window below its header bar, which is wider
  // than the example show's 4:3 slides, so black lies on both sides.
  const auto presented = [&](int slide, Difference* d) {
    std::unique_ptr<gdi::Image> pictures[2];
    int32_t width = 0;
    return WaitFor([&] {
      const auto shot = viewer.Shot();
      if (!shot) return false;
      const int32_t y = shot->height * 2 / 3;
      int32_t left = 0;
      while (left < shot->width && shot->At(left, y) != 0) ++left;  // the window's edge
      while (left < shot->width && shot->At(left, y) == 0) ++left;
      int32_t right = left;
      while (right < shot->width && shot->At(right, y) != 0) ++right;
      if (left < 50 || right >= shot->width - 50 || shot->At(right, y) != 0) return false;
      if (right - left != width) {
        width = right - left;
        // The fitted height, rounded either way.
        for (int32_t k = 0; k < 2; ++k) {
          pictures[k] = SlidePicture(example, slide, gdi::Size{width, width * 3 / 4 + k},
                                     Out("p" + std::to_string(k) + ".png"));
        }
      }
      for (const auto& picture : pictures) {
        if (picture && FindPicture(*shot, *picture, left + 1, 200, d)) return true;
      }
      return false;
    });
  };
  Difference d;
  viewer.Keys("F5");
  EXPECT_TRUE(presented(1, &d)) << "F5: mean " << d.mean << ", " << d.offShare * 100 << " % off";
  viewer.Keys("Right");
  EXPECT_TRUE(presented(2, &d)) << "Right: mean " << d.mean;
  RunCommand("/usr/bin/xdotool", {"mousemove", "--window", viewer.Window(), "400", "250"});
  RunCommand("/usr/bin/xdotool", {"click", "1"});
  EXPECT_TRUE(presented(3, &d)) << "a click: mean " << d.mean;
  viewer.Keys("Escape");
  EXPECT_TRUE(viewer.WaitForView(*third, &d)) << "Escape leaves at the slide presented: mean "
                                              << d.mean << ", " << d.offShare * 100 << " % off";
}

#ifdef QSX_DRAG_SOURCE
TEST_F(ViewerTest, AShowOpenedGoesToAnEmptyWindowAndOneDroppedOnAShowToAWindowOfItsOwn) {
  const std::string red = dir.Write("red.qsx", ColourShow(2, 0));
  const std::string blue = dir.Write("blue.qsx", ColourShow(2, 2));
  auto redView = ShowPicture(red, kView, 0, Out("red.png"));
  ASSERT_TRUE(redView);
  Viewer viewer(kSized, dir.Path());
  ASSERT_FALSE(viewer.WindowTitled("qsx").empty());

  // Ctrl+O, the path typed into the file chooser: the empty window takes it.
  viewer.Keys("ctrl+o");
  const std::string chooser = viewer.WindowTitled("Open a show");
  ASSERT_FALSE(chooser.empty());
  Viewer::TypeInto(chooser, red);
  Viewer::KeysTo(chooser, "Return");
  EXPECT_EQ(viewer.WindowTitled("red.qsx"), viewer.Window());
  EXPECT_TRUE(viewer.WaitForView(*redView));

  // A file manager's file dragged onto the window: a window of its own.
  std::string log = Out("drag.log");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> dragArgs = {QSX_DRAG_SOURCE, blue, "900", "600"};
  std::vector<char*> argv;
  for (std::string& a : dragArgs) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t source = -1;
  ASSERT_EQ(posix_spawn(&source, QSX_DRAG_SOURCE, &files, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  std::string sourceWindow;
  ASSERT_TRUE(WaitFor([&] {
    const CommandResult r = RunCommand(
        "/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(source)});
    sourceWindow = r.out.substr(0, r.out.find('\n'));
    return r.exitCode == 0 && !sourceWindow.empty();
  }));
  RunCommand("/usr/bin/xdotool", {"mousemove", "1000", "650", "mousedown", "1"});
  // The pointer goes over the viewer's window until the window says it takes
  // the file, then lets go.
  int step = 0;
  const bool accepted = WaitFor([&] {
    ++step;
    RunCommand("/usr/bin/xdotool", {"mousemove", std::to_string(400 + step % 2 * 10), "250"});
    return ReadFile(log).find("accepted") != std::string::npos;
  });
  RunCommand("/usr/bin/xdotool", {"mouseup", "1"});
  EXPECT_TRUE(accepted) << "the window did not take the drag";
  EXPECT_FALSE(viewer.WindowTitled("blue.qsx").empty());
  const std::vector<std::string> titles = viewer.Titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "red.qsx"), 1) << "the first window stays";
  kill(source, SIGTERM);
  waitpid(source, nullptr, 0);
}
#endif

}  // namespace
}  // namespace qsx::test
