/*
 * Runs a private IPP printer for tests and reads back what it received. Start makes a temporary
 * folder, launches a D-Bus daemon there, then ippeveprinter on a loopback port, and waits until
 * each can be reached. Jobs asks the printer for its job list through ipptool and pairs each job
 * with its document in the spool folder. ReadPdfPages and ReadPwgRaster then turn such documents
 * into pages a test can examine. Stop deletes the folder, so document paths from Jobs must be used
 * while the printer is still alive.
 */
#include "support/printing/test_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace qsx::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Applies separately to the bus and to each attempt at starting the printer.
constexpr auto kStartTimeout = std::chrono::seconds(10);
// How long a process may take over SIGTERM before Terminate sends SIGKILL.
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(20);

// Looks in a fixed list of folders, the sbin ones included, so the answer does not depend on PATH.
// The first executable match wins; empty when there is none. The full path matters because
// posix_spawn does not search for the program.
std::string FindProgram(const std::string& name) {
  for (const char* dir :
       {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Starts args[0] with this process's environment, in which extraEnv entries take the place of
// variables of the same name. Entries must have the form NAME=value. Returns the child's pid, or
// -1 when it could not be started; the caller has to reap the child through Exited or Terminate.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::string& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& x : extraEnv) {
      const auto eq = x.find('=');
      // The comparison includes the equals sign, so an entry for PRINT does not displace PRINTER.
      if (strncmp(*e, x.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) envStrings.emplace_back(*e);
  }
  for (const auto& x : extraEnv) envStrings.push_back(x);
  // The pointers are taken only once envStrings is complete, because a growing vector would move
  // the strings they point into.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Output is appended, so the log keeps the messages of earlier attempts, and the next action
  // sends standard error to the same place.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Asks without blocking. A true answer also reaps the child, after which its pid may be reused by
// the system and must not be signalled again.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Asks the process to end, waits for it and kills it if it overruns the timeout. The pid is set to
// -1 afterwards, so a second call does nothing.
void Terminate(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kStopTimeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      // SIGKILL cannot be ignored, so this wait may block without a time limit.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  pid = -1;
}

// Binds to port 0 so that the system picks a free port, and reads back which one it was. The
// socket is closed before returning, so the port is not reserved. Returns 0 on failure.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// Tries a real connection and drops it at once; success means that something accepts connections
// on the port.
bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits one line of ipptool's CSV output.
std::vector<std::string> CsvFields(const std::string& line) {
  // Starts with one open field, so an empty line gives a single empty field. A doubled quote
  // inside quotes stands for one quote, and commas there are text: 1,"a ""b"", c",3 gives the
  // three fields 1, then a "b", c and then 3.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The DISPLAY lines set the order of the CSV columns, which Jobs reads by position; change both
// together. Asking for all jobs brings in the completed ones, which a plain Get-Jobs request
// leaves out.
constexpr const char* kGetJobsTest = R"({
  NAME "Get-Jobs"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-name,job-state,orientation-requested
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-name
  DISPLAY job-state
  DISPLAY orientation-requested
}
)";

}  // namespace

// Points CUPS clients of this process and its children at a loopback port that was free a moment
// ago, so they do not reach the machine's own scheduler. The default printer variables are dropped
// too. Returns false, with the environment untouched, when no port was found.
bool KeepOffThePrintScheduler() {
  const int port = FreeLoopbackPort();
  if (port == 0) return false;
  setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  return true;
}

// A null value removes the variable for the lifetime of the object. The name is kept as a pointer,
// so the string must outlive the object.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    old_ = old;
    // Kept apart from the old value because a variable set to nothing must be restored as such,
    // not removed.
    had_ = true;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_)
    setenv(name_, old_.c_str(), 1);
  else
    unsetenv(name_);
}

// A failed start is cleaned up at once, while error_ keeps the reason.
TestPrinter::TestPrinter(const std::string& formats) {
  if (!Start({"-f", formats})) Stop();
}

// The process ids and the folder change hands. The source is left with -1 and an empty path, so
// its destructor neither stops the processes nor deletes the folder the new object uses.
TestPrinter::TestPrinter(TestPrinter&& other) noexcept
    : dir_(std::move(other.dir_)),
      spoolDir_(std::move(other.spoolDir_)),
      bus_(std::move(other.bus_)),
      port_(other.port_),
      busPid_(std::exchange(other.busPid_, -1)),
      printerPid_(std::exchange(other.printerPid_, -1)),
      error_(std::move(other.error_)) {
  // A moved-from string has no guaranteed content, and Stop deletes whatever folder is named here.
  other.dir_.clear();
}

// Starts a printer that offers a single resolution, taken from a temporary attributes file. Sizes
// in that file are in hundredths of a millimetre: 21590 is 215.9 mm, or 8.5 inches, and the
// margins of 635 are a quarter of an inch.
TestPrinter TestPrinter::WithResolution(int dpi) {
  TestPrinter printer{NotStarted{}};
  // A printer's attributes file replaces every attribute ippeveprinter would
  // give of its own but the document formats, which it adds (PDF among them
  // here, for the PDF jobs this system sends).
  const std::string attributes =
      std::string(R"(ATTR mimeMediaType document-format-supported application/pdf
ATTR keyword media-default na_letter_8.5x11in
ATTR keyword media-supported na_letter_8.5x11in,iso_a4_210x297mm
ATTR collection media-col-default {
  MEMBER collection media-size {
    MEMBER integer x-dimension 21590
    MEMBER integer y-dimension 27940
  }
  MEMBER integer media-bottom-margin 635
  MEMBER integer media-left-margin 635
  MEMBER integer media-right-margin 635
  MEMBER integer media-top-margin 635
}
ATTR enum orientation-requested-supported 3,4,5,6
ATTR enum orientation-requested-default 3
ATTR keyword job-creation-attributes-supported copies,media,media-col,orientation-requested,printer-resolution
)") + "ATTR resolution printer-resolution-default " +
      std::to_string(dpi) + "dpi\n" + "ATTR resolution printer-resolution-supported " +
      std::to_string(dpi) + "dpi\n";
  const char* tmp = std::getenv("TMPDIR");
  // mkstemp writes the final name over the X characters, so the string must be modifiable.
  std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/qsx-printer-attributes-XXXXXX";
  const int fd = mkstemp(file.data());
  if (fd < 0) {
    printer.error_ = "cannot write the printer's attributes";
    return printer;
  }
  const bool written =
      write(fd, attributes.data(), attributes.size()) == static_cast<ssize_t>(attributes.size());
  close(fd);
  if (!written || !printer.Start({"-a", file})) printer.Stop();
  // Removed only after Start has returned, since each of its attempts hands this path to a new
  // process.
  unlink(file.c_str());
  return printer;
}

TestPrinter::~TestPrinter() { Stop(); }

std::string TestPrinter::Uri() const {
  return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print";
}

// Brings up the bus first and the printer second, as the printer is given the address of the bus.
// On failure it returns false with error_ set and leaves the cleaning up to the caller, which
// calls Stop.
bool TestPrinter::Start(const std::vector<std::string>& options) {
  const std::string printer = FindProgram("ippeveprinter");
  const std::string dbus = FindProgram("dbus-daemon");
  // Without a command the printer pretends to print each job for several
  // seconds; with one that does nothing it takes the next job at once.
  const std::string truePath = FindProgram("true");
  if (printer.empty() || dbus.empty() || truePath.empty()) {
    error_ = "ippeveprinter (cups-ipp-utils) or dbus-daemon is not installed";
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qsx-printer-XXXXXX";
  if (!mkdtemp(templ.data())) {
    error_ = "cannot make a temporary folder";
    return false;
  }
  dir_ = templ;
  spoolDir_ = dir_ + "/spool";
  bus_ = dir_ + "/bus";
  fs::create_directory(spoolDir_);

  // With --nofork the daemon stays the process that was spawned, so busPid_ remains the right one
  // to stop.
  busPid_ = Spawn({dbus, "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus_}, {},
                  dir_ + "/dbus.log");
  if (busPid_ <= 0) {
    error_ = "cannot start dbus-daemon";
    return false;
  }
  // The socket file appearing in the folder is the sign that the bus has been set up.
  for (auto deadline = Clock::now() + kStartTimeout; !fs::exists(bus_);) {
    if (Clock::now() > deadline || Exited(busPid_)) {
      busPid_ = -1;
      error_ = "dbus-daemon did not start: " + ReadFile(dir_ + "/dbus.log");
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }

  // A port found free may be taken again before the printer binds it: a few tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreeLoopbackPort();
    if (port_ == 0) continue;
    // -k makes the printer keep the received documents in the spool folder, where Jobs looks for
    // them, and -r off keeps it from advertising itself on the network.
    std::vector<std::string> args{
        printer,   "-p", std::to_string(port_), "-n", "localhost", "-r", "off", "-d",
        spoolDir_, "-k"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-c", truePath, "qsx test printer"});
    // The printer would otherwise look for the system bus, which a test machine or container may
    // not run.
    printerPid_ = Spawn(args, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus_}, dir_ + "/printer.log");
    // A program that cannot be launched will not launch on another port either, so there is no
    // further try.
    if (printerPid_ <= 0) break;
    const auto deadline = Clock::now() + kStartTimeout;
    while (!Listening(port_)) {
      if (Exited(printerPid_)) {
        printerPid_ = -1;
        break;
      }
      if (Clock::now() > deadline) {
        Terminate(printerPid_);
        break;
      }
      std::this_thread::sleep_for(kPoll);
    }
    // The wait above ends with a positive pid only when the port answered; an exit or a timeout
    // has set it to -1, and the next attempt follows.
    if (printerPid_ > 0) return true;
  }
  error_ = "ippeveprinter did not start: " + ReadFile(dir_ + "/printer.log");
  return false;
}

// The printer goes before the bus it uses, and the folder last, once neither process can write
// into it. May be called repeatedly and after a partial start.
void TestPrinter::Stop() {
  Terminate(printerPid_);
  Terminate(busPid_);
  if (!dir_.empty()) {
    std::error_code ec;
    // The error code form does not throw on a failed removal, which matters because the destructor
    // comes through here.
    fs::remove_all(dir_, ec);
    dir_.clear();
  }
}

// Returns the jobs in order of their ids, finished ones included. The list is empty when the
// printer is not running or the query gives no output, so an empty list does not prove that
// nothing was printed.
std::vector<TestPrinter::Job> TestPrinter::Jobs() const {
  std::vector<Job> jobs;
  if (!Ok()) return jobs;
  const std::string testFile = dir_ + "/get-jobs.test";
  if (!fs::exists(testFile)) std::ofstream(testFile) << kGetJobsTest;
  // -c asks for CSV output and -T 10 limits the wait for the printer to ten seconds.
  const std::string command = FindProgram("ipptool") + " -T 10 -c " + Uri() + " " + testFile;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return jobs;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);

  std::map<int, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(spoolDir_, ec)) {
    const std::string name = entry.path().filename().string();
    // The id is the number that begins the file name: 12-slides.pdf belongs to job 12. A name
    // without a leading number gives 0 and is passed over.
    const int id = std::atoi(name.c_str());
    // The document as received (the command's output, if any, is kept as .prn).
    if (id > 0 && name.find('-') != std::string::npos && entry.path().extension() != ".prn")
      files[id] = entry.path().string();
  }

  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const auto f = CsvFields(line);
    // Id, name and state are required; the orientation column may be absent.
    if (f.size() < 3) continue;
    Job job;
    job.id = std::atoi(f[0].c_str());
    if (job.id <= 0) continue;
    job.name = f[1];
    job.state = f[2];
    if (f.size() > 3) job.orientation = f[3];
    // A job whose document is not in the spool folder is still listed, with its file left at the
    // default.
    if (auto it = files.find(job.id); it != files.end()) job.file = it->second;
    jobs.push_back(job);
  }
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
  return jobs;
}

namespace {

// Objects of a PDF by number: the text from "N 0 obj" to "endobj".
std::map<int, std::string> PdfObjects(const std::string& pdf) {
  // A plain text search, not a walk through the cross-reference table, and only for generation 0.
  // In "12 0 obj" the match begins at the space after 12 and start steps back over the digits.
  // When a number occurs twice, the later object replaces the earlier one.
  std::map<int, std::string> objects;
  size_t pos = 0;
  while ((pos = pdf.find(" 0 obj", pos)) != std::string::npos) {
    size_t start = pos;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(pdf[start - 1]))) --start;
    const size_t end = pdf.find("endobj", pos);
    if (start < pos && end != std::string::npos) {
      objects[std::atoi(pdf.c_str() + start)] = pdf.substr(pos + 6, end - pos - 6);
    }
    // Going on from endobj keeps text inside the object from being taken for another object.
    // Without an endobj the search ends.
    pos = end == std::string::npos ? pdf.size() : end;
  }
  return objects;
}

// Expects a zlib header. There is no failure flag: a damaged stream yields the bytes decoded up to
// the damage.
std::string Inflate(const std::string& data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

// Returns the stream's data, inflated when the dictionary names FlateDecode and unchanged for
// other filters. Empty when the object has no stream.
std::string StreamOf(const std::string& object) {
  size_t start = object.find("stream");
  if (start == std::string::npos) return {};
  start += 6;
  // The keyword is followed by CR LF or LF, which is not part of the data.
  if (start < object.size() && object[start] == '\r') ++start;
  if (start < object.size() && object[start] == '\n') ++start;
  // The last endstream is taken, as binary data could contain the word. A line end before it stays
  // in the data; inflate stops at the end of its stream and does not mind.
  const size_t end = object.rfind("endstream");
  if (end == std::string::npos || end < start) return {};
  std::string data = object.substr(start, end - start);
  const std::string dict = object.substr(0, start);
  if (dict.find("/FlateDecode") != std::string::npos) return Inflate(data);
  return data;
}

// The number of the object that "/Key N 0 R" in `text` names; 0 when none.
int Reference(const std::string& text, const std::string& key) {
  // atoi skips the spaces after the key and stops at the first character that is no digit. An
  // inline dictionary or an array after the key therefore gives 0, and callers treat that as no
  // reference.
  const size_t pos = text.find(key);
  if (pos == std::string::npos) return 0;
  return std::atoi(text.c_str() + pos + key.size());
}

int Number(const std::string& text, const std::string& key) {
  const size_t pos = text.find(key);
  return pos == std::string::npos ? 0 : std::atoi(text.c_str() + pos + key.size());
}

// The objects "/XObject << /name N 0 R ... >>" names.
std::vector<int> XObjectReferences(const std::string& resources) {
  std::vector<int> refs;
  const size_t key = resources.find("/XObject");
  if (key == std::string::npos) return refs;
  const size_t open = resources.find("<<", key);
  const size_t close = resources.find(">>", key);
  if (open == std::string::npos || close == std::string::npos || close < open) return refs;
  // Entries are read as four words separated by spaces, such as /X5 5 0 R, and reading stops at
  // the first one that does not fit.
  std::istringstream in(resources.substr(open + 2, close - open - 2));
  std::string name, r;
  int n, generation;
  while (in >> name >> n >> generation >> r) refs.push_back(n);
  return refs;
}

// Accepts /Type /Page with or without spaces between, but not /Type /Pages, where a letter
// follows. The search goes on past other matches because a page can hold nested dictionaries with
// a /Type of their own.
bool IsPage(const std::string& object) {
  for (size_t pos = object.find("/Type"); pos != std::string::npos;
       pos = object.find("/Type", pos + 1)) {
    size_t p = pos + 5;
    while (p < object.size() && object[p] == ' ') ++p;
    if (object.compare(p, 5, "/Page") == 0 &&
        (p + 5 >= object.size() || !std::isalpha(static_cast<unsigned char>(object[p + 5]))))
      return true;
  }
  return false;
}

}  // namespace

// Gives the pages in reading order with their size, drawing operators and images. The list is
// empty when the file cannot be read or does not begin as a PDF.
std::vector<PdfPage> ReadPdfPages(const std::string& path) {
  const std::string pdf = ReadFile(path);
  std::vector<PdfPage> pages;
  if (pdf.compare(0, 5, "%PDF-") != 0) return pages;
  const auto objects = PdfObjects(pdf);

  // Page order: the /Kids of the page tree where there is one, else file order.
  std::vector<int> order;
  for (const auto& [number, object] : objects) {
    if (object.find("/Type /Pages") == std::string::npos) continue;
    const size_t kids = object.find("/Kids");
    if (kids == std::string::npos) continue;
    const size_t open = object.find('[', kids);
    const size_t close = object.find(']', kids);
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream refs(object.substr(open + 1, close - open - 1));
    int n, generation;
    std::string r;
    while (refs >> n >> generation >> r) {
      auto it = objects.find(n);
      // A kid may be a further page tree node instead of a page; such a node is skipped here and
      // has its own /Kids read when the outer loop gets to it.
      if (it != objects.end() && IsPage(it->second)) order.push_back(n);
    }
  }
  // The map is sorted by key, so this fallback lists the pages by ascending object number.
  if (order.empty()) {
    for (const auto& [number, object] : objects)
      if (IsPage(object)) order.push_back(number);
  }

  for (int number : order) {
    const std::string& object = objects.at(number);
    PdfPage page;
    const size_t box = object.find("/MediaBox");
    if (box != std::string::npos) {
      const size_t open = object.find('[', box);
      if (open != std::string::npos) {
        std::istringstream values(object.substr(open + 1));
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The box holds two opposite corners in points: [0 0 612 792] gives a page of 612 by 792.
        // Only a box in the page object itself is read, not one inherited from the page tree.
        values >> x0 >> y0 >> x1 >> y1;
        page.width = x1 - x0;
        page.height = y1 - y0;
      }
    }
    if (const int contents = Reference(object, "/Contents"); contents > 0) {
      auto it = objects.find(contents);
      if (it != objects.end()) page.content = StreamOf(it->second);
    }
    // Resources may be written inside the page or in an object of their own; the page's text
    // serves unless a reference leads elsewhere.
    std::string resources = object;
    if (const int r = Reference(object, "/Resources"); r > 0) {
      auto it = objects.find(r);
      if (it != objects.end()) resources = it->second;
    }
    for (int ref : XObjectReferences(resources)) {
      auto it = objects.find(ref);
      // XObjects also include forms, which have no pixels to collect.
      if (it == objects.end() || it->second.find("/Subtype /Image") == std::string::npos) continue;
      PdfImage image;
      image.width = Number(it->second, "/Width");
      image.height = Number(it->second, "/Height");
      image.pixels = StreamOf(it->second);
      page.images.push_back(std::move(image));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// Reads the first three bytes as red, green and blue, so it suits 8-bit RGB images: FF 80 00 gives
// #ff8000. Empty when there are fewer bytes.
std::string PdfImage::FirstPixel() const {
  if (pixels.size() < 3) return {};
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", static_cast<unsigned char>(pixels[0]),
                static_cast<unsigned char>(pixels[1]), static_cast<unsigned char>(pixels[2]));
  return s;
}

// Builds the PDF operator that sets an RGB fill colour, for comparison with page content. %g keeps
// six significant digits and drops trailing zeros: 255, 128, 0 becomes "1 0.501961 0 rg".
std::string PdfFillColor(int red, int green, int blue) {
  const auto component = [](int v) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v / 255.0);
    return std::string(s);
  };
  return component(red) + " " + component(green) + " " + component(blue) + " rg";
}

namespace {

// The caller must make sure that four bytes are there. Each goes through uint8_t first, because a
// signed char of 0x80 or more would spread its sign bit over the higher bytes.
uint32_t BigEndian(const std::string& data, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

// A page header of PWG raster: 1796 bytes, its numbers big-endian.
constexpr size_t kRasterHeader = 1796;
// Byte offsets from the start of a page header. The resolution is two numbers, across and then
// down.
constexpr size_t kHwResolution = 276;
constexpr size_t kCupsWidth = 372;
constexpr size_t kCupsHeight = 376;
constexpr size_t kBitsPerPixel = 388;
constexpr size_t kBytesPerLine = 392;
constexpr size_t kColorSpace = 400;

}  // namespace

// Unpacks the pages of a PWG raster file. Damage in any page gives an empty list, not the pages
// before it, so a result is never partly decoded; leftover bytes too few for a header are ignored.
std::vector<RasterPage> ReadPwgRaster(const std::string& path) {
  const std::string data = ReadFile(path);
  std::vector<RasterPage> pages;
  if (data.compare(0, 4, "RaS2") != 0) return pages;
  size_t at = 4;
  while (at + kRasterHeader <= data.size()) {
    RasterPage page;
    page.dpiX = static_cast<int>(BigEndian(data, at + kHwResolution));
    page.dpiY = static_cast<int>(BigEndian(data, at + kHwResolution + 4));
    page.width = static_cast<int>(BigEndian(data, at + kCupsWidth));
    page.height = static_cast<int>(BigEndian(data, at + kCupsHeight));
    page.bitsPerPixel = static_cast<int>(BigEndian(data, at + kBitsPerPixel));
    page.bytesPerLine = static_cast<int>(BigEndian(data, at + kBytesPerLine));
    page.colorSpace = static_cast<int>(BigEndian(data, at + kColorSpace));
    at += kRasterHeader;
    // Runs count whole units: 3 bytes at 24 bits a pixel, but at 1 bit a single byte holding eight
    // pixels.
    const size_t unit = static_cast<size_t>(std::max(1, page.bitsPerPixel / 8));
    const size_t lineBytes = static_cast<size_t>(page.bytesPerLine);
    // The limits keep a damaged header from asking for an enormous buffer. A negative line length
    // turns into a huge size_t and is caught here too.
    if (page.width <= 0 || page.height <= 0 || lineBytes == 0 || lineBytes % unit != 0 ||
        lineBytes > (1u << 20) || static_cast<size_t>(page.height) > (1u << 20))
      return {};
    // In 1-bit pages a set bit is black, as ColourAt reads them, so white is zero there.
    const uint8_t white = page.bitsPerPixel == 1 ? 0x00 : 0xFF;
    page.pixels.reserve(lineBytes * static_cast<size_t>(page.height));
    // Each line: how many times it is repeated less one, then runs of pixels
    // (n < 128: the next pixel n + 1 times; n > 128: 257 - n pixels as they
    // are; 128: white to the end of the line).
    while (page.pixels.size() < lineBytes * static_cast<size_t>(page.height)) {
      if (at >= data.size()) return {};
      const size_t repeat = static_cast<uint8_t>(data[at++]) + 1u;
      std::string line;
      while (line.size() < lineBytes) {
        if (at >= data.size()) return {};
        const uint8_t n = static_cast<uint8_t>(data[at++]);
        if (n == 128) {
          line.append(lineBytes - line.size(), static_cast<char>(white));
        } else if (n < 128) {
          if (at + unit > data.size()) return {};
          // At 24 bits, n = 2 writes one stored pixel three times, 9 bytes from 3.
          for (unsigned k = 0; k <= n; ++k) line.append(data, at, unit);
          at += unit;
        } else {
          // At 24 bits, n = 254 copies 257 - 254 = 3 pixels, 9 bytes as stored.
          const size_t bytes = (257u - n) * unit;
          if (at + bytes > data.size()) return {};
          line.append(data, at, bytes);
          at += bytes;
        }
      }
      // A run must end exactly at the end of the line; one that passes it means the data is
      // damaged.
      if (line.size() != lineBytes) return {};
      // Repeats beyond the last row of the page are dropped.
      for (size_t r = 0; r < repeat && page.pixels.size() < lineBytes * page.height; ++r)
        page.pixels.insert(page.pixels.end(), line.begin(), line.end());
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// Gives the pixel as #rrggbb whatever the page's depth, so tests can compare pages of different
// formats. Empty outside the page.
std::string RasterPage::ColourAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const size_t row = static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
  int r = 0, g = 0, b = 0;
  if (bitsPerPixel == 24) {
    r = pixels[row + 3 * x];
    g = pixels[row + 3 * x + 1];
    b = pixels[row + 3 * x + 2];
  } else if (bitsPerPixel == 8) {
    r = g = b = pixels[row + x];
  } else if (bitsPerPixel == 1) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
    r = g = b = (pixels[row + x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255;
  }
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", r, g, b);
  return s;
}

}  // namespace qsx::test
