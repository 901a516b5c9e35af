// Sections: record numbers; bit lists; writer; reader.
//
// An encode makes one allocation (the stream, sized exactly before it is written) and a decode
// one a list (the lists of the record); messages are formatted only for refused input.
#include "state/Nrbf.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace state::nrbf {

namespace {

// ---------------------------------------------------------------------------------------------
// Record numbers of the format
// ---------------------------------------------------------------------------------------------
enum RecordType : uint8_t {
  // These values are stream bytes, written by encode() and matched by Decoder::run(), so
  // renumbering one would make saved files unreadable.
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
// Names and types are written and checked in this order, and encode() and classRecord() handle the
// values by hand in the same order. The count 3 is repeated in encode(), ClassBody and
// classBody(), and the 6 type bytes in streamSize() are two per member, so a new member touches
// all of them.
constexpr Member kMembers[3] = {
    {"unlock", kPrimitiveArray, kBoolean},
    {"stars", kPrimitiveArray, kInt32},
    {"isGameStartedFirstTime", kPrimitive, kBoolean},
};

// ---------------------------------------------------------------------------------------------
// Bit lists: one byte a flag in the stream, packed bits in std::vector<bool>. With libstdc++ the
// words of the vector are read and written eight flags at a time; elsewhere flag by flag.
// ---------------------------------------------------------------------------------------------
#if defined(__GLIBCXX__)
constexpr bool kWordAccess = std::endian::native == std::endian::little;
using BitWord = std::_Bit_type;
// begin() sits at bit 0 of the first word, so with 64-bit words flag 70 is bit 6 of word 1. The
// pointer holds only until the vector reallocates.
const BitWord* wordsOf(const std::vector<bool>& v) {
  return v.begin()._M_p;
}
BitWord* wordsOf(std::vector<bool>& v) {
  return v.begin()._M_p;
}
#else
constexpr bool kWordAccess = false;
using BitWord = uint64_t;
// Not called at run time, as kWordAccess is false here. The stubs exist because writeFlags() and
// readFlags() are not templates, so even their discarded if constexpr branch must compile.
const BitWord* wordsOf(const std::vector<bool>&) {
  return nullptr;
}
BitWord* wordsOf(std::vector<bool>&) {
  return nullptr;
}
#endif

// Eight flags (bit i = flag i) as eight bytes of 0 or 1 (byte i = flag i, little-endian).
constexpr std::array<uint64_t, 256> kSpread = [] {
  // Built at compile time: b = 5 has bits 0 and 2 set and gives 0x10001, whose bytes in
  // little-endian memory are 1, 0, 1, 0, 0, 0, 0, 0.
  std::array<uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned i = 0; i < 8; ++i) t[b] |= uint64_t((b >> i) & 1u) << (8 * i);
  return t;
}();

constexpr size_t kWordBits = sizeof(BitWord) * 8;

// Writes flags.size() bytes, so out needs that much room. An empty list writes nothing and leaves
// its word pointer untouched.
void writeFlags(const std::vector<bool>& flags, uint8_t* out) {
  const size_t n = flags.size();
  if constexpr (kWordAccess) {
    const BitWord* words = wordsOf(flags);
    for (size_t first = 0; first < n; first += kWordBits) {
      const BitWord w = words[first / kWordBits];
      // Unpacked into a local buffer because the last word may be partly used: with 70 flags and
      // 64-bit words the second pass copies just 6 bytes, so neither stale bits nor bytes past the
      // list reach out.
      uint8_t bytes[kWordBits];
      for (size_t k = 0; k < kWordBits / 8; ++k) {
        const uint64_t eight = kSpread[(w >> (8 * k)) & 0xffu];
        std::memcpy(bytes + 8 * k, &eight, 8);
      }
      std::memcpy(out + first, bytes, std::min(kWordBits, n - first));
    }
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = flags[i] ? 1 : 0;
  }
}

// `n` bytes, each known to be 0 or 1, as flags.
void readFlags(const uint8_t* in, size_t n, std::vector<bool>& flags) {
  flags.resize(n);
  if constexpr (kWordAccess) {
    BitWord* words = wordsOf(flags);
    for (size_t first = 0; first < n; first += kWordBits) {
      uint8_t bytes[kWordBits] = {};  // the last word's bits past the end stay 0
      std::memcpy(bytes, in + first, std::min(kWordBits, n - first));
      BitWord w = 0;
      for (size_t k = 0; k < kWordBits / 8; ++k) {
        uint64_t eight;
        std::memcpy(&eight, bytes + 8 * k, 8);
        // Gathers eight 0/1 bytes into one: the multiplier has bits at 56, 49 and so on down to 7,
        // so byte i, at bit 8i, meets bit 56 - 7i and lands at bit 56 + i. Flags 0 and 2 (0x10001)
        // give 0x05 in the top byte. No two partial products share a bit, so nothing carries, but
        // this holds only for bytes of 0 or 1, which arrayRecord() checks first.
        w |= BitWord((eight * 0x0102040810204080ull) >> 56) << (8 * k);
      }
      words[first / kWordBits] = w;
    }
  } else {
    for (size_t i = 0; i < n; ++i) flags[i] = in[i] != 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Writer: into a buffer of the stream's exact size.
// ---------------------------------------------------------------------------------------------
constexpr size_t stringSize(std::string_view s) {
  size_t prefix = 1;
  for (auto n = uint32_t(s.size()); n >= 0x80; n >>= 7) ++prefix;
  return prefix + s.size();
}

// Must match encode() byte for byte, because Writer has no bounds check. A reference takes 5 bytes
// and a null 1; an array record has 10 bytes of head (record type, id, length, element type), then
// 1 byte a flag or 4 an int. Twenty unlock flags without stars come to 5 + 1 + 1 for the member
// values and 30 for the array.
size_t streamSize(const LevelData& data, std::string_view libraryName) {
  size_t n = 17;                                // header
  n += 5 + stringSize(libraryName);             // library
  n += 5 + stringSize(kClassName) + 4 + 6 + 4;  // class head, types, library id
  for (const Member& m : kMembers) n += stringSize(m.name);
  n += (data.unlock ? 5 : 1) + (data.stars ? 5 : 1) + 1;  // member values
  if (data.unlock) n += 10 + data.unlock->size();
  if (data.stars) n += 10 + 4 * data.stars->size();
  return n + 1;  // MessageEnd
}

// Advances a raw pointer without checking the end, so the buffer must be sized beforehand, by
// streamSize() or by ClassBody's own sum.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  void byte(uint8_t b) { *p_++ = b; }
  void int32(int32_t v) {
    auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) *p_++ = uint8_t(u >> (8 * i));
  }
  void string(std::string_view s) {
    auto n = uint32_t(s.size());
    // Seven bits a byte, low first, with the top bit meaning that more follow: a length of 300
    // goes out as 0xAC 0x02.
    while (n >= 0x80) {
      byte(uint8_t(n | 0x80));
      n >>= 7;
    }
    byte(uint8_t(n));
    bytes(s.data(), s.size());
  }
  void bytes(const void* src, size_t n) {
    // The data pointer of an empty list may be null, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(p_, src, n);
    p_ += n;
  }
  void flags(const std::vector<bool>& v) {
    writeFlags(v, p_);
    p_ += v.size();
  }
  void ints(const std::vector<int32_t>& v) {
    if constexpr (std::endian::native == std::endian::little) {
      bytes(v.data(), v.size() * 4);
    } else {
      for (int32_t s : v) int32(s);
    }
  }
  uint8_t* position() const { return p_; }

 private:
  uint8_t* p_;
};

}  // namespace

// The order of records matters: the library comes before the class that names it, as classRecord()
// looks its id up at once, while the arrays come after the class and are tied to it by id.
std::vector<uint8_t> encode(const LevelData& data, std::string_view libraryName) {
  std::vector<uint8_t> out(streamSize(data, libraryName));
  Writer w(out.data());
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

  // Lists that are present get ids from 3 up without gaps, so stars is 4 beside an unlock list and
  // 3 alone. 0 marks an absent list, written as a null with no array record later.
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
    w.flags(*data.unlock);
  }
  if (data.stars) {
    w.byte(kArraySinglePrimitive);
    w.int32(starsId);
    w.int32(int32_t(data.stars->size()));
    w.byte(kInt32);
    w.ints(*data.stars);
  }
  w.byte(kMessageEnd);
  out.resize(size_t(w.position() - out.data()));  // never grows: the size was exact
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------
namespace {

struct Failure {
  std::string message;
};

// What a read is of, for messages: a text, or a text and a member's name.
struct Label {
  // Holds only pointers to its text, so naming a read costs no allocation when it succeeds; str()
  // joins the parts once a check has failed.
  Label(const char* text) : text(text) {}  // NOLINT: a label is most often a literal
  Label(const char* text, std::string_view member) : text(text), member(member) {}
  std::string str() const { return std::string(text) + std::string(member); }
  const char* text;
  std::string_view member;
};

// Keeps pos_ within the input, so remaining() cannot wrap. here() and skip() do not check; their
// callers first make sure that the bytes are there.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t offset() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  const uint8_t* here() const { return bytes_.data() + pos_; }
  void skip(size_t n) { pos_ += n; }

  [[noreturn]] void fail(size_t at, std::string what) const {
    throw Failure{fmt::format("{} at offset {}", what, at)};
  }
  void need(size_t n, Label what) const {
    if (remaining() < n) [[unlikely]]
      fail(pos_,
           fmt::format("truncated {} ({} bytes needed, {} left)", what.str(), n, remaining()));
  }
  uint8_t byte(Label what) {
    need(1, what);
    return bytes_[pos_++];
  }
  int32_t int32(Label what) {
    need(4, what);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(bytes_[pos_ + size_t(i)]) << (8 * i);
    pos_ += 4;
    return int32_t(u);
  }
  bool boolean(Label what) {
    size_t at = pos_;
    uint8_t b = byte(what);
    if (b > 1) [[unlikely]]
      fail(at, fmt::format("{} is {}, not 0 or 1", what.str(), b));
    return b == 1;
  }
  // A length-prefixed string (7 bits a byte, low first, at most 5 bytes, below 2^31).
  std::string_view string(Label what) {
    size_t at = pos_;
    uint32_t n = 0;
    for (int i = 0;; ++i) {
      uint8_t b = byte(what);
      // Four bytes carry 28 bits, so the fifth may add only 3 for a length below 2^31. A fifth
      // byte with its continuation bit set also exceeds 0x07, which is what bounds the loop.
      if (i == 4 && b > 0x07) [[unlikely]]
        fail(at, fmt::format("length of {} out of range", what.str()));
      n |= uint32_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
    }
    need(n, what);
    std::string_view s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  void expectString(std::string_view expected, Label what) {
    size_t at = pos_;
    std::string_view s = string(what);
    if (s != expected) [[unlikely]]
      fail(at, fmt::format("{} is \"{}\", expected \"{}\"", what.str(), s, expected));
  }
  void expectByte(uint8_t expected, Label what) {
    size_t at = pos_;
    uint8_t b = byte(what);
    if (b != expected) [[unlikely]]
      fail(at, fmt::format("{} is {}, expected {}", what.str(), b, expected));
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Object ids: a few kept in place (a valid stream has four), the rest in a hash set.
class IdSet {
 public:
  bool insert(int32_t id) {
    if (contains(id)) return false;
    if (count_ < few_.size()) {
      few_[count_++] = id;
    } else {
      if (!more_) more_ = std::make_unique<std::unordered_set<int32_t>>();
      more_->insert(id);
    }
    return true;
  }
  bool contains(int32_t id) const {
    // Only the first count_ slots are looked at; the unused ones hold 0, which would otherwise
    // match an id of 0.
    for (size_t i = 0; i < count_; ++i)
      if (few_[i] == id) return true;
    return more_ && more_->count(id);
  }

 private:
  std::array<int32_t, 6> few_{};
  size_t count_ = 0;
  std::unique_ptr<std::unordered_set<int32_t>> more_;
};

// An array record, until a member takes it.
struct Entry {
  int32_t id = 0;
  bool isBool = true;
  std::vector<bool> bools;
  std::vector<int32_t> ints;
  size_t at = 0;
  bool taken = false;
};

// What a member holds until the references are resolved.
struct Slot {
  bool isNull = true;
  int32_t ref = 0;
  size_t at = 0;  // offset of the member value (for messages)
};

// Reads records in stream order but links members to arrays only at MessageEnd, because a member
// may refer to an array that comes later. Arrays may also precede the class, while the library it
// names must precede it.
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
    // Kept until finish(), since the class object it must name has not been read yet.
    rootId_ = c_.int32("root id");
    c_.int32("header id");
    size_t at = c_.offset();
    int32_t major = c_.int32("major version");
    int32_t minor = c_.int32("minor version");
    if (major != 1 || minor != 0) c_.fail(at, fmt::format("version {}.{}, not 1.0", major, minor));
  }

  void claimId(int32_t id, size_t at) {
    if (!ids_.insert(id)) c_.fail(at, fmt::format("id {} used twice", id));
  }

  void library(size_t at) {
    int32_t id = c_.int32("library id");
    claimId(id, at);
    // Kept apart from ids_ as well, so that a class cannot name an array or itself as its library.
    libraries_.insert(id);
    c_.string("library name");
  }

  void classRecord(size_t at) {
    if (haveRoot_) c_.fail(at, "a second class record");
    haveRoot_ = true;
    classId_ = c_.int32("object id");
    claimId(classId_, at);
    // The usual case at once: from the class name to the member types, as written.
    static const ClassBody body;
    // The length test comes first, so memcmp stays inside the input. Anything that differs goes to
    // classBody(), which reports the first field at fault, or still accepts a longer spelling of a
    // length, such as 0x86 0x00 for 6.
    if (c_.remaining() >= body.size && std::memcmp(c_.here(), body.bytes, body.size) == 0) {
      c_.skip(body.size);
    } else {
      classBody();
    }
    size_t libAt = c_.offset();
    int32_t lib = c_.int32("library id");
    if (!libraries_.contains(lib))
      c_.fail(libAt, fmt::format("class refers to unknown library {}", lib));

    unlock_ = arrayMember("unlock");
    stars_ = arrayMember("stars");
    first_ = c_.boolean("isGameStartedFirstTime");
  }

  // The bytes of a class record from its name to its member types: what classBody() accepts.
  struct ClassBody {
    uint8_t bytes[128];
    size_t size = 0;
    // Made with the same Writer calls as the class record in encode(), so a change to one must be
    // made in the other.
    ClassBody() {
      const size_t need = stringSize(kClassName) + 4 + 6 + stringSize(kMembers[0].name) +
                          stringSize(kMembers[1].name) + stringSize(kMembers[2].name);
      static_assert(sizeof(bytes) >= 100);
      if (need > sizeof(bytes)) return;  // never: the names are short
      Writer w(bytes);
      w.string(kClassName);
      w.int32(3);
      for (const Member& m : kMembers) w.string(m.name);
      for (const Member& m : kMembers) w.byte(m.binaryType);
      for (const Member& m : kMembers) w.byte(m.primitive);
      size = size_t(w.position() - bytes);
    }
  };

  // The class name, the members and their types, read one by one (with a message where they
  // are not as written).
  void classBody() {
    c_.expectString(kClassName, "class name");
    size_t countAt = c_.offset();
    int32_t count = c_.int32("member count");
    if (count != 3) c_.fail(countAt, fmt::format("{} members, expected 3", count));
    for (const Member& m : kMembers) c_.expectString(m.name, "member name");
    for (const Member& m : kMembers) c_.expectByte(m.binaryType, {"binary type of ", m.name});
    for (const Member& m : kMembers) c_.expectByte(m.primitive, {"element type of ", m.name});
  }

  // A member of array type: a reference, a null, or the array itself.
  Slot arrayMember(std::string_view member) {
    Slot s;
    s.at = c_.offset();
    uint8_t type = c_.byte({"value of ", member});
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
    // Tested before the conversion to size_t, where -1 would become a huge count.
    if (length < 0) c_.fail(lenAt, fmt::format("array length {}", length));
    auto n = size_t(length);
    // The reference stays good while the record is filled, as nothing else is added meanwhile; a
    // later add() may move the entries in more_.
    Entry& e = add(id, at);
    if (element == kBoolean) {
      // Comes before readFlags() sizes the list, so a claimed length of 2000000000 over a short
      // input is refused without allocating for it.
      c_.need(n, "bool array");
      const uint8_t* p = c_.here();
      uint8_t any = 0;
      // A single pass without a branch: the result exceeds 1 exactly when some byte does, as 1 | 0
      // | 2 gives 3.
      for (size_t i = 0; i < n; ++i) any |= p[i];
      if (any > 1) {  // find the first byte that is not a flag, for the message
        // Needs no end test: a result above 1 promises a hit, and boolean() throws there. The
        // cursor is moved first so that the message gives that byte's offset.
        for (size_t i = 0;; ++i)
          if (p[i] > 1) {
            c_.skip(i);
            c_.boolean("array element");
          }
      }
      readFlags(p, n, e.bools);
      c_.skip(n);
    } else if (element == kInt32) {
      if (n > c_.remaining() / 4) c_.need(n * 4, "int array");
      e.isBool = false;
      e.ints.resize(n);
      if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(e.ints.data(), c_.here(), n * 4);
        c_.skip(n * 4);
      } else {
        for (size_t i = 0; i < n; ++i) e.ints[i] = c_.int32("array element");
      }
    } else {
      c_.fail(lenAt + 4, fmt::format("array element type {}", element));
    }
    return id;
  }

  Entry& add(int32_t id, size_t at) {
    Entry& e = arrayCount_ < few_.size() ? few_[arrayCount_] : more_.emplace_back();
    ++arrayCount_;
    e.id = id;
    e.at = at;
    return e;
  }
  Entry* entry(size_t i) { return i < few_.size() ? &few_[i] : &more_[i - few_.size()]; }
  Entry* find(int32_t id) {
    for (size_t i = 0; i < arrayCount_; ++i)
      if (Entry* e = entry(i); e->id == id) return e;
    return nullptr;
  }

  template <typename T>
  void resolve(const Slot& s, std::string_view member, std::optional<std::vector<T>>& out) {
    // A null leaves the optional empty, which is distinct from a list of length 0.
    if (s.isNull) return;
    Entry* e = find(s.ref);
    if (!e) c_.fail(s.at, fmt::format("{} refers to missing object {}", member, s.ref));
    if (e->isBool != std::is_same_v<T, bool>)
      c_.fail(s.at, fmt::format("{} refers to object {} of the wrong type", member, s.ref));
    if (e->taken) c_.fail(s.at, fmt::format("object {} referred to twice", s.ref));
    e->taken = true;
    if constexpr (std::is_same_v<T, bool>)
      out.emplace(std::move(e->bools));
    else
      out.emplace(std::move(e->ints));
  }

  DecodeResult finish(size_t endAt) {
    if (!haveRoot_) c_.fail(endAt, "stream ends without a LevelData object");
    if (classId_ != rootId_)
      c_.fail(endAt, fmt::format("root id {} is not the LevelData object {}", rootId_, classId_));
    DecodeResult r;
    r.data.emplace();
    LevelData& d = *r.data;
    resolve(unlock_, "unlock", d.unlock);
    resolve(stars_, "stars", d.stars);
    d.isGameStartedFirstTime = first_;
    // The array of the lowest id that no member took, if any.
    const Entry* loose = nullptr;
    // Runs after both members are resolved, when the arrays they own are marked as taken. Picking
    // the lowest id makes the message independent of stream order: loose arrays 7 and 5 report 5.
    for (size_t i = 0; i < arrayCount_; ++i)
      if (const Entry* e = entry(i); !e->taken && (!loose || e->id < loose->id)) loose = e;
    if (loose) c_.fail(loose->at, fmt::format("object {} is not referred to", loose->id));
    // The stream's own length, MessageEnd included; bytes after it are neither read nor refused.
    r.size = c_.offset();
    return r;
  }

  Cursor c_;
  int32_t rootId_ = 0;
  bool haveRoot_ = false;
  int32_t classId_ = 0;
  Slot unlock_, stars_;
  bool first_ = true;
  IdSet ids_;
  IdSet libraries_;
  std::array<Entry, 2> few_;  // a valid stream has at most two arrays
  std::vector<Entry> more_;
  size_t arrayCount_ = 0;
};

}  // namespace

// Bad input comes back as a result holding an error text, not as an exception. Only Failure is
// caught, so running out of memory still reaches the caller.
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
