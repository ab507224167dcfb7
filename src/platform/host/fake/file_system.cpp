// The fake host's drive, directory and file operations over an in-memory
// tree that the tests build (fake_host.h): one drive, C:, whose root is "/",
// as on POSIX; the entries' facts, the clock and the failures are the test's.

#include "platform/host/file_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_state.h"
#include "platform/dos_services.h"

namespace platform::fake {
namespace {

// Tests build a tree of shared nodes through the functions in platform::fake, and the functions in
// platform::host answer the core from that same tree. Both sides reach one State and take its lock
// before they touch a node; the helpers below take no lock and expect it held. A path is resolved
// by `walk` to a node, and an open handle keeps its own reference to that node, so it outlives a
// removal, a rename or a reset. Host calls that are counted go through `count_call` before they
// look at the tree, so an injected fault wins over what the tree would answer. An open of a held
// file waits on the State's condition variable, which gives up the lock meanwhile.
constexpr char only_drive = 'C';
// Any fixed moment will do: the stamps and the recent-change window are
// measured on this clock alone.
constexpr std::int64_t clock_start_ns = std::int64_t{1'750'000'000} * second_ns;
// Handles start past the standard ones, as a process's descriptors do.
constexpr FileHandle first_handle = 3;

enum class Kind : std::uint8_t { file, directory, special };

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Child {
  std::string name;
  NodePtr node;
};

// One entry of the tree, whatever its kind. The name is not here but in the parent's Child, so a
// rename moves the node unchanged, with its id, facts and open handles.
struct Node {
  Kind kind;
  std::uint64_t id;
  std::string bytes;
  // Kept apart from `bytes` because a test may set it: reads go by this length and fill with zeros
  // past the end of `bytes`.
  std::uint64_t size;
  std::uint8_t attribute;
  DosStamp stamp;
  std::string short_name;
  bool readable;
  bool enterable;
  // This and `changed_ns` are on the fake clock and appear only in change stamps. The DOS `stamp`
  // above is separate: moving the clock or writing the file leaves it as it was.
  std::int64_t modified_ns;
  std::int64_t changed_ns;
  std::int64_t delay_ns;
  std::uint32_t delays_left;
  bool held;
  std::uint32_t opens;
  std::vector<Child> children;  // in the order they were made
};

// An entry as an enumeration gives it, taken when the directory was opened.
struct Listed {
  std::string name;
  std::string short_name;
  EntryInfo info;
  host::EntryType type;
};

// What a Directory's `state` points to. The entries are a snapshot, so names made or removed after
// the open do not disturb an enumeration under way, while `node` leads to the live directory for
// questions about single entries.
struct OpenDirectory {
  NodePtr node;
  NodePtr parent;  // what ".." names: the root's is the root
  std::vector<Listed> entries;
  std::size_t next;
  // The shape as it was at the open; a later `set_shape` does not alter this enumeration.
  bool gives_facts;
};

struct OpenFile {
  NodePtr node;  // null: a free slot
  // The next byte to read. It can lie past the node's size when the file is rewritten shorter
  // while open.
  std::uint64_t at;
};

// Everything the tests and the host calls share, apart from the clock. The lock guards these
// fields and also the contents of the nodes, including those that only a handle still reaches.
struct State {
  std::mutex lock;
  std::condition_variable changed;  // a held open starts to wait, or is released
  NodePtr root;
  std::string current;
  Shape shape;
  std::uint64_t next_id = 1;
  // A handle is an index into this list plus `first_handle`, so slots are emptied and used again
  // but never erased, which would shift the handles behind them.
  std::vector<OpenFile> files;
  std::uint32_t directories_open;
  std::uint32_t handle_limit;
  std::size_t read_limit;  // 0: a read gives all it can
  // Opens now blocked on held files, over all files together. A reset leaves it alone, since each
  // blocked open takes itself off when it wakes.
  std::uint32_t waiting;
  // Nodes put on hold since the last reset. Reset needs this list because a held file may have
  // been removed or renamed and no longer be found by its path.
  std::vector<NodePtr> held;
  std::uint32_t counts[call_kinds];
  std::vector<Fault> faults;
};

// Atomic and outside State, because `clock_ns` and `now_ns` read it and `advance_clock` moves it
// without the lock.
std::atomic<std::int64_t> clock{clock_start_ns};

// How long a test waits for opens to reach a held file, in real time: far
// longer than a worker takes to start, short enough for a failing test.
constexpr std::chrono::seconds held_open_patience{10};

// `make_shared<Node>()` zeroes the fields not set here: size, delays, the hold and the count of
// opens. Ids only go up, even across a reset, so no two nodes of a run share one.
NodePtr new_node(State& s, Kind kind) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->id = s.next_id++;
  node->attribute = kind == Kind::directory ? attr_directory
                    : kind == Kind::file    ? attr_archive
                                            : attr_system;
  node->stamp = pack_dos_stamp(2024, 6, 1, 12, 0, 0);
  node->readable = true;
  node->enterable = true;
  node->modified_ns = clock.load();
  node->changed_ns = node->modified_ns;
  return node;
}

// Never destroyed: a worker may still be in the host when the process ends.
State& state() {
  // The first caller builds the State, and the language makes other threads wait until it is done,
  // so this needs no lock. `new State()` with its parentheses zeroes the plain fields, which gives
  // the POSIX shape, no limits and no counts.
  static State* const the_state = [] {
    auto* made = new State();  // NOLINT(cppcoreguidelines-owning-memory): kept for the run
    made->root = new_node(*made, Kind::directory);
    made->current = "/";
    return made;
  }();
  return *the_state;
}

// Marks a change to the directory's list of entries. The time is the fake clock's, so two changes
// with no advance between them leave the same times; a test that wants the second one noticed must
// move the clock first.
void touch(Node& directory) {
  directory.modified_ns = clock.load();
  directory.changed_ns = directory.modified_ns;
}

// The exact name is sought through the whole list before case is ignored: with "README" made first
// and "readme" second, "readme" finds the second. Without an exact match, the earliest made wins.
// The pointer is into `children` and is good only until that list grows or shrinks.
Child* child_named(Node& directory, std::string_view name, bool without_case) {
  for (Child& child : directory.children) {
    if (child.name == name) return &child;
  }
  if (!without_case) return nullptr;
  const std::string wanted = folded(name);
  for (Child& child : directory.children) {
    if (folded(child.name) == wanted) return &child;
  }
  return nullptr;
}

// Where a path leads. `code` is DosError::none with the node found; a missing last
// part is DosError::file_not_found with its directory and name set, as is a
// missing directory part (as POSIX reports both); a file as a directory is
// DosError::path_not_found; a directory that may not be entered on the way,
// DosError::access_denied.
struct Walk {
  DosError code;
  NodePtr node;
  NodePtr parent;
  std::string name;
};

// Keeps the nodes passed on the way in a stack, so that ".." can step back: "/a/../b" pushes a,
// pops it, then pushes b from the root. Empty parts are dropped, so doubled and trailing slashes
// do not matter, nor does the extra slash when the current directory is "/".
Walk walk(State& s, std::string_view path, bool without_case) {
  std::string whole = path.empty() || path[0] != '/' ? s.current + "/" : std::string();
  whole.append(path);
  std::vector<NodePtr> stack{s.root};
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = std::min(whole.find('/', at), whole.size());
    if (end > at) parts.emplace_back(whole.data() + at, end - at);
    at = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    Node& directory = *stack.back();
    // Checked before "." and ".." too, so "/file/." fails as a path through a file. The entry that
    // the path ends at is not checked; callers that need a directory, or one that may be entered,
    // test for that themselves.
    if (directory.kind != Kind::directory) return {DosError::path_not_found, {}, {}, {}};
    if (!directory.enterable) return {DosError::access_denied, {}, {}, {}};
    if (part == ".") continue;
    if (part == "..") {
      // The root is never popped: ".." there stays at the root.
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    Child* child = child_named(directory, part, without_case);
    if (child == nullptr) {
      // The parent is given only when the last part is missing. `rename` relies on this to tell a
      // free new name from a path whose directory does not exist.
      return {DosError::file_not_found, {}, last ? stack.back() : NodePtr(), std::string(part)};
    }
    stack.push_back(child->node);
  }
  // Null when the path leads to the root, which is how `remove` and `rename` come to refuse the
  // root.
  const NodePtr parent = stack.size() > 1 ? stack[stack.size() - 2] : NodePtr();
  return {DosError::none, stack.back(), parent,
          parts.empty() ? std::string() : std::string(parts.back())};
}

bool is_directory_node(const NodePtr& node) {
  return node && node->kind == Kind::directory;
}

// What a POSIX directory read tells of the node: a special entry may be a
// link.
host::EntryType type_of(const Node& node, bool hidden) {
  if (hidden || node.kind == Kind::special) return host::EntryType::unknown;
  return node.kind == Kind::directory ? host::EntryType::directory : host::EntryType::other;
}

EntryInfo info_of(const Node& node) {
  const bool regular = node.kind == Kind::file;
  return {node.attribute, node.stamp, regular ? node.size : 0, regular};
}

// The id is in the stamp so that a directory removed and made anew at the same path differs from
// the old one even if the clock stood still.
host::ChangeStamp stamp_of(const Node& node) {
  return {1, node.id, node.modified_ns, node.changed_ns};
}

// A slow call moves the clock rather than sleeping. With a delay of 5 ns for 2 calls, the first
// two calls move it by 10 ns in all and the third by nothing.
void take_time(Node& node) {
  if (node.delays_left == 0) return;
  --node.delays_left;
  clock.fetch_add(node.delay_ns);
}

// Open files are counted by their filled slots. Open directories belong to the caller's Directory
// and are in no list here, so they need the counter.
std::uint32_t handles_in_use(const State& s) {
  const auto files = std::count_if(s.files.begin(), s.files.end(),
                                   [](const OpenFile& file) { return file.node != nullptr; });
  return static_cast<std::uint32_t>(files) + s.directories_open;
}

bool at_handle_limit(const State& s) {
  return s.handle_limit != 0 && handles_in_use(s) >= s.handle_limit;
}

// Turns a handle back into its slot: 3 is slot 0, 4 is slot 1. Null for a handle below the first,
// past the list, or already closed. The pointer is into `files` and must not be kept past an open,
// which may move the list.
OpenFile* open_file_of(State& s, FileHandle handle) {
  if (handle < first_handle) return nullptr;
  const auto slot = static_cast<std::size_t>(handle - first_handle);
  if (slot >= s.files.size() || s.files[slot].node == nullptr) return nullptr;
  return &s.files[slot];
}

// The directory at the path, made with any parents it lacks.
NodePtr made_directory(State& s, std::string_view path) {
  std::string whole = path.empty() || path[0] != '/' ? s.current + "/" : std::string();
  whole.append(path);
  NodePtr at = s.root;
  for (std::size_t from = 0; from < whole.size();) {
    const std::size_t end = std::min(whole.find('/', from), whole.size());
    const std::string_view part(whole.data() + from, end - from);
    from = end + 1;
    if (part.empty() || part == ".") continue;
    Child* child = child_named(*at, part, false);
    if (child == nullptr) {
      at->children.push_back({std::string(part), new_node(s, Kind::directory)});
      touch(*at);
      // Taken afresh from the list, because `push_back` may have moved the children.
      child = &at->children.back();
    }
    at = child->node;
  }
  return at;
}

// The directory part and the name of a path.
std::pair<std::string_view, std::string_view> split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", path};
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

NodePtr made_entry(State& s, std::string_view path, Kind kind) {
  const auto [directory_path, name] = split(path);
  const NodePtr directory = made_directory(s, directory_path);
  // An entry already there is returned as it is: it keeps its kind and id, and its directory is
  // not touched, since no name was added.
  if (Child* child = child_named(*directory, name, false)) return child->node;
  directory->children.push_back({std::string(name), new_node(s, kind)});
  touch(*directory);
  return directory->children.back().node;
}

// The entry at the path, which the test says is there.
NodePtr existing(State& s, std::string_view path) {
  return walk(s, path, false).node;
}

}  // namespace

namespace detail {

// Takes no lock, as the host calls in this file already hold it and the mutex cannot be taken
// twice by one thread.
DosError count_call(Call call) {
  State& s = state();
  ++s.counts[static_cast<int>(call)];
  for (auto fault = s.faults.begin(); fault != s.faults.end(); ++fault) {
    // Only faults of this kind count down. One injected with nth 3 goes to 2, then 1, and is due
    // at the third call, when it is erased so that it strikes once.
    if (fault->call != call || --fault->nth != 0) continue;
    const DosError error = fault->error;
    s.faults.erase(fault);
    return error == DosError::none ? DosError::access_denied : error;
  }
  return DosError::none;
}

}  // namespace detail

std::string folded(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    if (byte >= 'a' && byte <= 'z') {
      out[i] = static_cast<char>(byte - 'a' + 'A');
    } else if (byte == 0xC3 && i + 1 < out.size()) {
      byte = static_cast<unsigned char>(out[i + 1]);
      // Lower case lies 0x20 above upper case here: C3 A9 becomes C3 89. C3 B7 is the division
      // sign and stays, as does C3 BF, whose capital is not in this block.
      if (byte >= 0xA0 && byte <= 0xBE && byte != 0xB7) out[i + 1] = static_cast<char>(byte - 0x20);
      // Steps over the second byte of the pair, which has been dealt with.
      ++i;
    }
  }
  return out;
}

void reset() {
  const detail::OwnWork own;
  State& s = state();
  {
    const std::lock_guard<std::mutex> held(s.lock);
    // Opens still waiting are let go before the list is cleared. They hold their own node, so they
    // can finish on the old tree. Open handles and their count are kept as well and still weigh
    // against a limit set later.
    for (const NodePtr& node : s.held) node->held = false;
    s.held.clear();
    s.root = new_node(s, Kind::directory);
    s.current = "/";
    s.shape = {};
    s.handle_limit = 0;
    s.read_limit = 0;
    std::fill(std::begin(s.counts), std::end(s.counts), 0U);
    s.faults.clear();
  }
  // Each woken open checks its own node's hold again, so waking all of them is harmless.
  s.changed.notify_all();
  detail::reset_console();
  detail::reset_allocations();
}

void set_shape(const Shape& shape) {
  const std::lock_guard<std::mutex> held(state().lock);
  state().shape = shape;
}

std::int64_t clock_ns() {
  return clock.load();
}

void advance_clock(std::int64_t ns) {
  clock.fetch_add(ns);
}

void make_dir(std::string_view path) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  made_directory(state(), path);
}

// An existing file keeps its node and id, and only the file's own times move. A length given
// earlier by `set_size` is replaced by the true one.
void write_file(std::string_view path, std::string_view bytes) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  const NodePtr file = made_entry(state(), path, Kind::file);
  file->bytes = bytes;
  file->size = bytes.size();
  file->modified_ns = clock.load();
  file->changed_ns = file->modified_ns;
}

void make_special(std::string_view path) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  made_entry(state(), path, Kind::special);
}

bool remove(std::string_view path) {
  const detail::OwnWork own;
  State& s = state();
  const std::lock_guard<std::mutex> held(s.lock);
  const Walk found = walk(s, path, false);
  if (found.code != DosError::none || !found.parent) return false;
  auto& children = found.parent->children;
  // Matched by node rather than by name, since the path may end in "..": "/a/b/.." removes a. A
  // directory goes with all beneath it, and what is open stays readable through its handle.
  std::erase_if(children, [&](const Child& child) { return child.node == found.node; });
  touch(*found.parent);
  return true;
}

bool rename(std::string_view from, std::string_view to) {
  const detail::OwnWork own;
  State& s = state();
  const std::lock_guard<std::mutex> held(s.lock);
  // Both paths are resolved before anything changes. The new name's directory must exist, as it is
  // not made here.
  const Walk source = walk(s, from, false);
  const Walk target = walk(s, to, false);
  const NodePtr& target_directory = target.parent;
  if (source.code != DosError::none || !source.parent || !is_directory_node(target_directory))
    return false;
  std::erase_if(source.parent->children,
                [&](const Child& child) { return child.node == source.node; });
  // Finds nothing when the new name was free. When both names are the same, the entry was taken
  // out just above and is put back below. Either way the moved entry comes last in the enumeration
  // order.
  std::erase_if(target_directory->children,
                [&](const Child& child) { return child.name == target.name; });
  target_directory->children.push_back({target.name, source.node});
  touch(*source.parent);
  touch(*target_directory);
  return true;
}

void set_current_directory(std::string_view path) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  // Kept as text and not checked; if it does not exist, the relative paths that start from it fail
  // in `walk`.
  state().current = path;
}

void set_attribute(std::string_view path, std::uint8_t attribute) {
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) node->attribute = attribute;
}

void set_stamp(std::string_view path, DosStamp stamp) {
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) node->stamp = stamp;
}

void set_size(std::string_view path, std::uint64_t size) {
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) node->size = size;
}

void set_short_name(std::string_view path, std::string_view short_name) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) node->short_name = short_name;
}

void set_access(std::string_view path, bool readable, bool enterable) {
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) {
    node->readable = readable;
    node->enterable = enterable;
  }
}

void inject(const Fault& fault) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  // `count_call` lowers the number before it compares with zero, so a 0 would wrap round to a huge
  // count; it is dropped instead.
  if (fault.nth != 0) state().faults.push_back(fault);
}

void limit_handles(std::uint32_t most) {
  const std::lock_guard<std::mutex> held(state().lock);
  state().handle_limit = most;
}

void limit_reads(std::size_t most) {
  const std::lock_guard<std::mutex> held(state().lock);
  state().read_limit = most;
}

std::uint32_t handles_held() {
  const std::lock_guard<std::mutex> held(state().lock);
  return handles_in_use(state());
}

void delay_calls(std::string_view path, std::int64_t ns, std::uint32_t times) {
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) {
    node->delay_ns = ns;
    node->delays_left = times;
  }
}

void hold_opens(std::string_view path) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(state().lock);
  if (const NodePtr node = existing(state(), path)) {
    node->held = true;
    state().held.push_back(node);
  }
}

void release_opens(std::string_view path) {
  State& s = state();
  {
    const std::lock_guard<std::mutex> held(s.lock);
    // Found by its present path: a file renamed while held must be released under its new name.
    if (const NodePtr node = existing(s, path)) node->held = false;
  }
  s.changed.notify_all();
}

bool wait_for_held_opens(std::uint32_t count) {
  State& s = state();
  std::unique_lock<std::mutex> held(s.lock);
  // The condition variable serves both this wait and the held opens, which is why its signals go
  // to all waiters: waking a single one might pick the wrong side. The wait gives up the lock so
  // that the opens can get in.
  return s.changed.wait_for(held, held_open_patience, [&] { return s.waiting >= count; });
}

std::uint32_t calls(Call call) {
  const std::lock_guard<std::mutex> held(state().lock);
  return state().counts[static_cast<int>(call)];
}

std::uint32_t opens_of(std::string_view path) {
  const std::lock_guard<std::mutex> held(state().lock);
  const NodePtr node = existing(state(), path);
  return node ? node->opens : 0;
}

}  // namespace platform::fake

namespace platform::host {

using fake::detail::count_call;
using fake::detail::OwnWork;

char current_drive() {
  return fake::only_drive;
}

bool drive_exists(char drive) {
  // Compared exactly, so a lower-case 'c' is no drive here.
  return drive == fake::only_drive;
}

std::size_t share_length(std::string_view /*dos_path*/) {
  return 0;
}

DosError path_start(char drive, bool rooted, HostPath& out) {
  if (!drive_exists(drive)) return DosError::path_not_found;
  const std::string_view start = rooted ? "/" : ".";
  // Copies at most one byte less than the buffer holds, which leaves room for the terminator.
  out.length = start.copy(out.text, sizeof out.text - 1);
  out.text[out.length] = '\0';
  return DosError::none;
}

DosError open_directory(const char* path, Directory& out, DirectoryFacts& facts) {
  const OwnWork own;
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  if (const DosError error = count_call(fake::Call::open_directory); error != DosError::none) {
    return error;
  }
  // Tested before the path, so at the limit even a missing directory is reported as too many open
  // files.
  if (fake::at_handle_limit(s)) return DosError::too_many_open_files;
  const fake::Walk found = fake::walk(s, path, s.shape.finds_names_without_case);
  if (found.code == DosError::access_denied) return found.code;
  // A missing directory and a path that ends at a file both become path_not_found; only a refusal
  // on the way keeps its own error.
  if (found.code != DosError::none || !fake::is_directory_node(found.node))
    return DosError::path_not_found;
  if (!found.node->readable) return DosError::access_denied;
  auto open = std::make_unique<fake::OpenDirectory>(
      fake::OpenDirectory{found.node,
                          found.parent ? found.parent : found.node,
                          {},
                          0,
                          s.shape.enumeration_gives_facts});
  for (const fake::Child& child : found.node->children) {
    open->entries.push_back({child.name, child.node->short_name, fake::info_of(*child.node),
                             fake::type_of(*child.node, s.shape.enumeration_hides_types)});
  }
  facts.stamp = fake::stamp_of(*found.node);
  facts.is_root = found.node == s.root;
  // Ownership passes to the caller's Directory here, after the last step that can fail;
  // `close_directory` takes it back and deletes it.
  out.state = open.release();
  ++s.directories_open;
  return DosError::none;
}

DosError next_entry(Directory& directory, HostEntry& out) {
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  // A fault here leaves the position alone, so the next call gives the entry that this one would
  // have given.
  if (const DosError error = count_call(fake::Call::next_entry); error != DosError::none) {
    return error;
  }
  auto& open = *static_cast<fake::OpenDirectory*>(directory.state);
  if (open.next == open.entries.size()) return DosError::no_more_files;
  const fake::Listed& entry = open.entries[open.next++];
  out.name = entry.name;
  out.short_name = entry.short_name;
  out.has_info = open.gives_facts;
  out.type = entry.type;
  out.info = entry.info;
  return DosError::none;
}

DosError entry_info(const Directory& directory, const char* name, EntryInfo& out) {
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  if (const DosError error = count_call(fake::Call::entry_info); error != DosError::none) {
    return error;
  }
  const auto& open = *static_cast<const fake::OpenDirectory*>(directory.state);
  const std::string_view wanted(name);
  // "." and ".." are not among the children, so they are answered from the nodes kept at the open.
  fake::Node* node = wanted == "." ? open.node.get() : wanted == ".." ? open.parent.get() : nullptr;
  if (node == nullptr) {
    // Asks the live directory, not the snapshot: an entry removed since the open gives
    // file_not_found, and changed facts are seen. Names must match exactly, even on a host that
    // ignores case.
    fake::Child* child = fake::child_named(*open.node, wanted, false);
    if (child == nullptr) return DosError::file_not_found;
    node = child->node.get();
  }
  fake::take_time(*node);
  out = fake::info_of(*node);
  return DosError::none;
}

void close_directory(Directory& directory) {
  // A Directory never opened or already closed has no state, so closing twice does not lower the
  // count twice.
  if (directory.state == nullptr) return;
  const OwnWork own;
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  const std::unique_ptr<fake::OpenDirectory> open(
      static_cast<fake::OpenDirectory*>(directory.state));
  directory.state = nullptr;
  --s.directories_open;
}

// Not a counted call: no fault or delay applies to it, and any failure gives no stamp rather than
// an error.
std::optional<ChangeStamp> directory_stamp(const char* path) {
  const OwnWork own;
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  const fake::Walk found = fake::walk(s, path, s.shape.finds_names_without_case);
  if (found.code != DosError::none || !fake::is_directory_node(found.node)) return std::nullopt;
  return fake::stamp_of(*found.node);
}

DosError path_info(const char* path, EntryInfo& out) {
  const OwnWork own;
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  if (const DosError error = count_call(fake::Call::path_info); error != DosError::none) {
    return error;
  }
  const fake::Walk found = fake::walk(s, path, s.shape.finds_names_without_case);
  if (found.code != DosError::none) return found.code;
  fake::take_time(*found.node);
  out = fake::info_of(*found.node);
  return DosError::none;
}

DosError path_info_by_host_rule(const char* path, EntryInfo& out) {
  bool without_case = false;
  {
    // The lock is released before `path_info` is called, because that takes it itself. On a host
    // that minds case, the answer comes without a counted call.
    const std::lock_guard<std::mutex> held(fake::state().lock);
    without_case = fake::state().shape.finds_names_without_case;
  }
  return without_case ? path_info(path, out) : DosError::file_not_found;
}

bool may_enter(const char* path) {
  const OwnWork own;
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  const fake::Walk found = fake::walk(s, path, s.shape.finds_names_without_case);
  // `walk` checks only the directories it passes through, so the last one's own `enterable` is
  // tested here.
  return found.code == DosError::none && fake::is_directory_node(found.node) &&
         found.node->enterable;
}

std::int64_t now_ns() {
  return fake::clock.load();
}

DosError open_file(const char* path, FileHandle& out, std::uint64_t& size) {
  const OwnWork own;
  fake::State& s = fake::state();
  std::unique_lock<std::mutex> held(s.lock);
  if (const DosError error = count_call(fake::Call::open_file); error != DosError::none) {
    return error;
  }
  if (fake::at_handle_limit(s)) return DosError::too_many_open_files;
  const fake::Walk found = fake::walk(s, path, s.shape.finds_names_without_case);
  if (found.code != DosError::none) return found.code;
  const fake::NodePtr node = found.node;
  // Counted once the path is found, before the hold and the check of the kind, so `opens_of` also
  // counts opens that are then refused.
  ++node->opens;
  if (node->held) {
    ++s.waiting;
    s.changed.notify_all();
    // The lock is free during the wait, so the test and other workers go on. The local `node`
    // keeps the file alive even if it is removed meanwhile.
    s.changed.wait(held, [&] { return !node->held; });
    --s.waiting;
  }
  fake::take_time(*node);
  if (node->kind != fake::Kind::file) return DosError::access_denied;
  // Searched only after the wait, since other opens and closes may have changed the slots. The
  // lowest free one is taken: with handles 3 and 4 open, closing 3 makes 3 the next handle given.
  auto free_slot = std::find_if(s.files.begin(), s.files.end(),
                                [](const fake::OpenFile& file) { return file.node == nullptr; });
  if (free_slot == s.files.end()) free_slot = s.files.insert(s.files.end(), fake::OpenFile{});
  *free_slot = {node, 0};
  out = fake::first_handle + (free_slot - s.files.begin());
  size = node->size;
  return DosError::none;
}

DosError read_file(FileHandle file, void* buffer, std::size_t count, std::size_t& got) {
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  if (const DosError error = count_call(fake::Call::read_file); error != DosError::none) {
    return error;
  }
  fake::OpenFile* open = fake::open_file_of(s, file);
  if (open == nullptr) return DosError::invalid_handle;
  const fake::Node& node = *open->node;
  // Guards the unsigned subtraction when the position is past the size; the read then gives 0
  // bytes and no error, which is the end of the file.
  const std::uint64_t left = node.size > open->at ? node.size - open->at : 0;
  if (s.read_limit != 0) count = std::min(count, s.read_limit);
  got = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
  auto* bytes = static_cast<char*>(buffer);
  for (std::size_t i = 0; i < got; ++i) {
    const std::uint64_t at = open->at + i;
    // With 3 bytes, a size of 10 and the position at 2, a read of 5 gives the last byte and four
    // zeros, and the position moves to 7.
    bytes[i] = at < node.bytes.size() ? node.bytes[static_cast<std::size_t>(at)] : '\0';
  }
  open->at += got;
  return DosError::none;
}

DosError close_file(FileHandle file) {
  const OwnWork own;
  fake::State& s = fake::state();
  const std::lock_guard<std::mutex> held(s.lock);
  // A fault is reported but does not keep the handle open: the slot is freed below all the same.
  // For a handle that is not open, invalid_handle takes the fault's place.
  const DosError error = count_call(fake::Call::close_file);
  fake::OpenFile* open = fake::open_file_of(s, file);
  if (open == nullptr) return DosError::invalid_handle;
  open->node = nullptr;
  return error;
}

}  // namespace platform::host
