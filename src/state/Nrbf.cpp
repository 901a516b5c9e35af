// Sections: record numbers; writer; reader.
#include "state/Nrbf.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <variant>

namespace state::nrbf {

namespace {

// ---------------------------------------------------------------------------------------------
// Record numbers of the format
// ---------------------------------------------------------------------------------------------
enum RecordType : uint8_t {
  kSerializedStreamHeader = 0,
  kClassWithMembersAndTypes = 5,
  kMemberReference = 9,
  kObjectNull = 10,
  kMessageEnd = 11,
  kBinaryLibrary = 12,
  kArraySinglePrimitive = 15,
};
enum BinaryType : uint8_t { kPrimitive = 0, kPrimitiveArray = 7 };
enum PrimitiveType : uint8_t { kBoolean = 1, kInt32 = 8 };

constexpr int32_t kRootId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int32_t kFirstArrayId = 3;

struct Member {
  std::string_view name;
  BinaryType binaryType;
  PrimitiveType primitive;
};
constexpr Member kMembers[3] = {
    {"unlock", kPrimitiveArray, kBoolean},
    {"stars", kPrimitiveArray, kInt32},
    {"isGameStartedFirstTime", kPrimitive, kBoolean},
};

// ---------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------
class Writer {
 public:
  void byte(uint8_t b) { out_.push_back(b); }
  void int32(int32_t v) {
    auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) byte(uint8_t(u >> (8 * i)));
  }
  void string(std::string_view s) {
    auto n = uint32_t(s.size());
    while (n >= 0x80) {
      byte(uint8_t(n | 0x80));
      n >>= 7;
    }
    byte(uint8_t(n));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> encode(const LevelData& data, std::string_view libraryName) {
  Writer w;
  w.byte(kSerializedStreamHeader);
  w.int32(kRootId);
  w.int32(-1);  // header id: no remoting headers
  w.int32(1);   // major version
  w.int32(0);   // minor version

  w.byte(kBinaryLibrary);
  w.int32(kLibraryId);
  w.string(libraryName);

  w.byte(kClassWithMembersAndTypes);
  w.int32(kRootId);
  w.string(kClassName);
  w.int32(3);
  for (const Member& m : kMembers) w.string(m.name);
  for (const Member& m : kMembers) w.byte(m.binaryType);
  for (const Member& m : kMembers) w.byte(m.primitive);
  w.int32(kLibraryId);

  int32_t nextId = kFirstArrayId;
  const int32_t unlockId = data.unlock ? nextId++ : 0;
  const int32_t starsId = data.stars ? nextId++ : 0;
  for (int32_t id : {unlockId, starsId}) {
    if (id) {
      w.byte(kMemberReference);
      w.int32(id);
    } else {
      w.byte(kObjectNull);
    }
  }
  w.byte(data.isGameStartedFirstTime ? 1 : 0);

  if (data.unlock) {
    w.byte(kArraySinglePrimitive);
    w.int32(unlockId);
    w.int32(int32_t(data.unlock->size()));
    w.byte(kBoolean);
    for (bool b : *data.unlock) w.byte(b ? 1 : 0);
  }
  if (data.stars) {
    w.byte(kArraySinglePrimitive);
    w.int32(starsId);
    w.int32(int32_t(data.stars->size()));
    w.byte(kInt32);
    for (int32_t s : *data.stars) w.int32(s);
  }
  w.byte(kMessageEnd);
  return w.take();
}

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------
namespace {

struct Failure {
  std::string message;
};

class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t offset() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }

  [[noreturn]] void fail(size_t at, std::string what) const {
    throw Failure{fmt::format("{} at offset {}", what, at)};
  }
  void need(size_t n, std::string_view what) const {
    if (remaining() < n)
      fail(pos_, fmt::format("truncated {} ({} bytes needed, {} left)", what, n, remaining()));
  }
  uint8_t byte(std::string_view what) {
    need(1, what);
    return bytes_[pos_++];
  }
  int32_t int32(std::string_view what) {
    need(4, what);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(bytes_[pos_ + size_t(i)]) << (8 * i);
    pos_ += 4;
    return int32_t(u);
  }
  bool boolean(std::string_view what) {
    size_t at = pos_;
    uint8_t b = byte(what);
    if (b > 1) fail(at, fmt::format("{} is {}, not 0 or 1", what, b));
    return b == 1;
  }
  // A length-prefixed string (7 bits a byte, low first, at most 5 bytes, below 2^31).
  std::string_view string(std::string_view what) {
    size_t at = pos_;
    uint32_t n = 0;
    for (int i = 0;; ++i) {
      uint8_t b = byte(what);
      if (i == 4 && b > 0x07) fail(at, fmt::format("length of {} out of range", what));
      n |= uint32_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
    }
    need(n, what);
    std::string_view s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  void expectString(std::string_view expected, std::string_view what) {
    size_t at = pos_;
    std::string_view s = string(what);
    if (s != expected) fail(at, fmt::format("{} is \"{}\", expected \"{}\"", what, s, expected));
  }
  void expectByte(uint8_t expected, std::string_view what) {
    size_t at = pos_;
    uint8_t b = byte(what);
    if (b != expected) fail(at, fmt::format("{} is {}, expected {}", what, b, expected));
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

using Array = std::variant<std::vector<bool>, std::vector<int32_t>>;

// What a member holds until the references are resolved.
struct Slot {
  bool isNull = true;
  int32_t ref = 0;
  size_t at = 0;  // offset of the member value (for messages)
};

class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> bytes) : c_(bytes) {}

  DecodeResult run() {
    header();
    while (true) {
      size_t at = c_.offset();
      uint8_t type = c_.byte("record type");
      switch (type) {
        case kBinaryLibrary:
          library(at);
          break;
        case kClassWithMembersAndTypes:
          classRecord(at);
          break;
        case kArraySinglePrimitive:
          arrayRecord(at);
          break;
        case kMessageEnd:
          return finish(at);
        default:
          c_.fail(at, fmt::format("unexpected record type {}", type));
      }
    }
  }

 private:
  void header() {
    c_.expectByte(kSerializedStreamHeader, "stream header record type");
    rootId_ = c_.int32("root id");
    c_.int32("header id");
    size_t at = c_.offset();
    int32_t major = c_.int32("major version");
    int32_t minor = c_.int32("minor version");
    if (major != 1 || minor != 0) c_.fail(at, fmt::format("version {}.{}, not 1.0", major, minor));
  }

  void claimId(int32_t id, size_t at) {
    if (!ids_.insert(id).second) c_.fail(at, fmt::format("id {} used twice", id));
  }

  void library(size_t at) {
    int32_t id = c_.int32("library id");
    claimId(id, at);
    libraries_.insert(id);
    c_.string("library name");
  }

  void classRecord(size_t at) {
    if (haveRoot_) c_.fail(at, "a second class record");
    haveRoot_ = true;
    classId_ = c_.int32("object id");
    claimId(classId_, at);
    c_.expectString(kClassName, "class name");
    size_t countAt = c_.offset();
    int32_t count = c_.int32("member count");
    if (count != 3) c_.fail(countAt, fmt::format("{} members, expected 3", count));
    for (const Member& m : kMembers) c_.expectString(m.name, "member name");
    for (const Member& m : kMembers)
      c_.expectByte(m.binaryType, "binary type of " + std::string(m.name));
    for (const Member& m : kMembers)
      c_.expectByte(m.primitive, "element type of " + std::string(m.name));
    size_t libAt = c_.offset();
    int32_t lib = c_.int32("library id");
    if (!libraries_.count(lib))
      c_.fail(libAt, fmt::format("class refers to unknown library {}", lib));

    unlock_ = arrayMember("unlock");
    stars_ = arrayMember("stars");
    first_ = c_.boolean("isGameStartedFirstTime");
  }

  // A member of array type: a reference, a null, or the array itself.
  Slot arrayMember(std::string_view member) {
    Slot s;
    s.at = c_.offset();
    uint8_t type = c_.byte("value of " + std::string(member));
    switch (type) {
      case kObjectNull:
        break;
      case kMemberReference:
        s.isNull = false;
        s.ref = c_.int32("reference id");
        if (s.ref <= 0) c_.fail(s.at, fmt::format("reference to id {}", s.ref));
        break;
      case kArraySinglePrimitive:
        s.isNull = false;
        s.ref = arrayRecord(s.at);
        break;
      default:
        c_.fail(s.at, fmt::format("value of {} has record type {}", member, type));
    }
    return s;
  }

  int32_t arrayRecord(size_t at) {
    int32_t id = c_.int32("array id");
    claimId(id, at);
    size_t lenAt = c_.offset();
    int32_t length = c_.int32("array length");
    uint8_t element = c_.byte("array element type");
    if (length < 0) c_.fail(lenAt, fmt::format("array length {}", length));
    auto n = size_t(length);
    if (element == kBoolean) {
      c_.need(n, "bool array");
      std::vector<bool> v(n);
      for (size_t i = 0; i < n; ++i) v[i] = c_.boolean("array element");
      arrays_.emplace(id, Entry{std::move(v), at});
    } else if (element == kInt32) {
      if (n > c_.remaining() / 4) c_.need(n * 4, "int array");
      std::vector<int32_t> v(n);
      for (size_t i = 0; i < n; ++i) v[i] = c_.int32("array element");
      arrays_.emplace(id, Entry{std::move(v), at});
    } else {
      c_.fail(lenAt + 4, fmt::format("array element type {}", element));
    }
    return id;
  }

  template <typename T>
  std::optional<std::vector<T>> resolve(const Slot& s, std::string_view member) {
    if (s.isNull) return std::nullopt;
    auto it = arrays_.find(s.ref);
    if (it == arrays_.end())
      c_.fail(s.at, fmt::format("{} refers to missing object {}", member, s.ref));
    auto* v = std::get_if<std::vector<T>>(&it->second.array);
    if (!v) c_.fail(s.at, fmt::format("{} refers to object {} of the wrong type", member, s.ref));
    if (it->second.taken) c_.fail(s.at, fmt::format("object {} referred to twice", s.ref));
    it->second.taken = true;
    return std::move(*v);
  }

  DecodeResult finish(size_t endAt) {
    if (!haveRoot_) c_.fail(endAt, "stream ends without a LevelData object");
    if (classId_ != rootId_)
      c_.fail(endAt, fmt::format("root id {} is not the LevelData object {}", rootId_, classId_));
    LevelData d;
    d.unlock = resolve<bool>(unlock_, "unlock");
    d.stars = resolve<int32_t>(stars_, "stars");
    d.isGameStartedFirstTime = first_;
    for (const auto& [id, e] : arrays_)
      if (!e.taken) c_.fail(e.at, fmt::format("object {} is not referred to", id));
    DecodeResult r;
    r.data = std::move(d);
    r.size = c_.offset();
    return r;
  }

  struct Entry {
    Array array;
    size_t at;
    bool taken = false;
  };

  Cursor c_;
  int32_t rootId_ = 0;
  bool haveRoot_ = false;
  int32_t classId_ = 0;
  Slot unlock_, stars_;
  bool first_ = true;
  std::set<int32_t> ids_;
  std::set<int32_t> libraries_;
  std::map<int32_t, Entry> arrays_;
};

}  // namespace

DecodeResult decode(std::span<const uint8_t> bytes) {
  try {
    return Decoder(bytes).run();
  } catch (const Failure& f) {
    DecodeResult r;
    r.error = f.message;
    return r;
  }
}

}  // namespace state::nrbf
