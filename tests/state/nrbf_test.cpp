// The level record's MS-NRBF codec: known bytes, the reader's acceptance and refusals, and a
// sweep of damaged files.
#include "state/Nrbf.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using state::LevelData;
using Bytes = std::vector<uint8_t>;

// The list passed in always ends up present, so an empty vector here means a list of no levels,
// not a null one. A null level list has to come from a LevelData whose unlock was left unset, as
// two cases below do.
LevelData record(std::vector<bool> unlock, std::optional<std::vector<int32_t>> stars, bool first) {
  LevelData d;
  d.unlock = std::move(unlock);
  d.stars = std::move(stars);
  d.isGameStartedFirstTime = first;
  return d;
}

// Reads two digits at a time and skips spaces and newlines between pairs. The bound i + 1 < size
// keeps substr from taking half a pair, so a single digit at the end adds nothing. A character
// that is not a hex digit at the start of a pair makes stoi throw, which fails the test.
Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '\n') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Written by mono's BinaryFormatter for {true, false, true}, stars null, flag false, from an
// assembly named "t".
constexpr std::string_view kMonoLibrary =
    "t, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
// Streams assembled record by record, so each case reads as the format does.
class Stream {
 public:
  // Each call appends to out and returns the same object, so a record sequence reads as one chain.
  // Ending the chain in .out copies the bytes, which therefore outlive the temporary Stream.
  Stream& byte(uint8_t b) {
    out.push_back(b);
    return *this;
  }
  // Lowest byte first, built with shifts so the host's byte order plays no part: 300 (0x12c)
  // becomes 2c 01 00 00 and -1 becomes ff ff ff ff.
  Stream& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  // The length prefix is a single byte, which is valid only below 128 characters; from there the
  // format continues the length in a second byte. The longest string used with it is kMonoLibrary
  // at 56 (0x38).
  Stream& str(std::string_view s) {
    byte(uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
  // 17 bytes in all: the record type and four 32-bit values. The root id must equal the id given
  // to cls(), which is 1 by default in both.
  Stream& header(int32_t root = 1, int32_t major = 1, int32_t minor = 0) {
    return byte(0).i32(root).i32(-1).i32(major).i32(minor);
  }
  Stream& library(int32_t id = 2, std::string_view name = kMonoLibrary) {
    return byte(12).i32(id).str(name);
  }
  // The class record up to and including its library id.
  Stream& cls(int32_t id = 1, int32_t lib = 2,
              std::string_view name = "Game.LevelManager+LevelData", int32_t count = 3,
              std::string_view first = "unlock", uint8_t unlockType = 7, uint8_t starsElement = 8) {
    // The count is only a written number: passing 4 still puts three names after it, which is how
    // the wrong-count case is made.
    byte(5).i32(id).str(name).i32(count).str(first).str("stars").str("isGameStartedFirstTime");
    // The type bytes of all three members come first, then the extra byte each one needs: the
    // element type of unlock, that of stars, and the type of the flag. The two groups must not be
    // interleaved.
    return byte(unlockType).byte(7).byte(0).byte(1).byte(starsElement).byte(1).i32(lib);
  }
  // Stands in for a member's value; the array with that id may come later in the stream.
  Stream& ref(int32_t id) { return byte(9).i32(id); }
  Stream& null() { return byte(10); }
  // The length argument replaces the declared element count without changing the bytes that
  // follow, so a case can claim 0x7fffffff elements and supply one. Element bytes are written as
  // given, which allows values other than 0 and 1.
  Stream& bools(int32_t id, std::initializer_list<uint8_t> v, std::optional<int32_t> length = {}) {
    byte(15).i32(id).i32(length.value_or(int32_t(v.size()))).byte(1);
    for (uint8_t b : v) byte(b);
    return *this;
  }
  Stream& ints(int32_t id, std::initializer_list<int32_t> v) {
    byte(15).i32(id).i32(int32_t(v.size())).byte(8);
    for (int32_t x : v) i32(x);
    return *this;
  }
  Stream& end() { return byte(11); }
  Bytes out;
};

// {true, false, true}, no stars, flag false, from the library "t".
Bytes standard() {
  // Ids tie the records together: the class names library 2, and its first member refers to array
  // 3, which follows the class record.
  return Stream().header().library().cls().ref(3).null().byte(0).bools(3, {1, 0, 1}).end().out;
}

TEST(Nrbf, WriterMatchesMonoByteForByte) {
  const Bytes mono = fromHex(
      "0001000000ffffffff01000000000000000c0200000038742c2056657273696f6e3d302e302e302e302c2043"
      "756c747572653d6e65757472616c2c205075626c69634b6579546f6b656e3d6e756c6c05010000001b47616d"
      "652e4c6576656c4d616e616765722b4c6576656c446174610300000006756e6c6f636b057374617273166973"
      "47616d6553746172746564466972737454696d650707000108010200000009030000000a000f030000000300"
      "0000010100010b");
  // Stops here if the hex text lost or gained a byte, before the longer comparisons produce a less
  // helpful message.
  ASSERT_EQ(mono.size(), 183u);
  // Checks the Stream helper itself against real output, since the reader tests below depend on it
  // assembling records correctly.
  EXPECT_EQ(standard(), mono);
  EXPECT_EQ(state::nrbf::encode(record({true, false, true}, std::nullopt, false), kMonoLibrary),
            mono);
}

// The 123 fixed bytes are 17 for the header, 5 for the library record before its name, 83 for the
// class record, 7 for the member values (reference, null, flag), 10 before the array's elements
// and 1 for the end. With the 56-character name and three levels that gives 123 + 57 + 3 = 183,
// the size of the mono file above. Stars must stay null for the sum to hold.
TEST(Nrbf, StreamLengthIs123PlusLibraryFieldPlusLevels) {
  // 127 and 128 lie on either side of the point where the length prefix grows from one byte to
  // two.
  for (size_t nameLength : {0u, 1u, 127u, 128u, 300u}) {
    const std::string name(nameLength, 'x');
    const size_t field = nameLength + (nameLength < 128 ? 1 : 2);
    for (size_t n : {0u, 1u, 10u, 300u}) {
      Bytes b = state::nrbf::encode(record(std::vector<bool>(n, true), std::nullopt, false), name);
      EXPECT_EQ(b.size(), 123 + field + n) << "name " << nameLength << " levels " << n;
      auto r = state::nrbf::decode(b);
      ASSERT_TRUE(r) << r.error;
      // The size reported is the number of bytes the reader consumed, so with nothing after the
      // end record it is the whole input.
      EXPECT_EQ(r.size, b.size());
      EXPECT_EQ(r.data->unlock->size(), n);
    }
  }
}

TEST(Nrbf, RoundTripsEveryShape) {
  // Covers null and empty arrays as separate shapes, a list longer than 255 entries so that its
  // length needs more than one byte, and both ends of the 32-bit range.
  const LevelData cases[] = {
      record({}, std::nullopt, true),
      record({true, false, false, true}, std::vector<int32_t>{}, false),
      record(std::vector<bool>(300, false),
             std::vector<int32_t>{0, -1, 2147483647, -2147483647 - 1}, true),
      LevelData{},  // both arrays null
  };
  for (const LevelData& d : cases) {
    // The encoded bytes are a temporary destroyed at the end of this statement, so the decoded
    // record must hold its own data.
    auto r = state::nrbf::decode(state::nrbf::encode(d));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(*r.data, d);
  }
}

TEST(Nrbf, ReaderFollowsIdsAndAcceptsOtherValidLayouts) {
  struct Case {
    const char* name;
    Bytes bytes;
    LevelData expected;
  };
  // In the first case the root id 7 picks the class record, and the references 42 and 5 are
  // resolved by id although array 5 comes first. A reader that relied on order would swap the two
  // lists.
  const Case cases[] = {
      {"other ids, arrays in another order, a second library",
       Stream()
           .header(7)
           .library(100)
           .cls(7, 100)
           .ref(42)
           .ref(5)
           .byte(1)
           .library(9, "other")
           .ints(5, {3, 4})
           .bools(42, {0, 1})
           .end()
           .out,
       record({false, true}, std::vector<int32_t>{3, 4}, true)},
      {"null in place of the level list",
       Stream().header().library().cls().null().null().byte(0).end().out,
       [] {
         // Built by hand because record() cannot leave unlock null. The flag is set explicitly so
         // the case does not depend on its default.
         LevelData d;
         d.isGameStartedFirstTime = false;
         return d;
       }()},
      {"arrays written inline as member values",
       Stream().header().library().cls().bools(3, {1}).ints(4, {9}).byte(1).end().out,
       record({true}, std::vector<int32_t>{9}, true)},
      {"bytes after the end are ignored",
       Stream()
           .header()
           .library()
           .cls()
           .ref(3)
           .null()
           .byte(0)
           .bools(3, {1})
           .end()
           .byte(0xff)
           .i32(77)
           .out,
       record({true}, std::nullopt, false)},
  };
  for (const Case& c : cases) {
    auto r = state::nrbf::decode(c.bytes);
    ASSERT_TRUE(r) << c.name << ": " << r.error;
    EXPECT_EQ(*r.data, c.expected) << c.name;
  }
  // Picks the trailing-bytes case by position, so a case inserted before it needs this index
  // changed. The 5 is the extra 0xff byte plus one 32-bit value.
  auto trailing = state::nrbf::decode(cases[3].bytes);
  EXPECT_EQ(trailing.size, cases[3].bytes.size() - 5);
}

TEST(Nrbf, ReaderRefusesEverythingElse) {
  // Completes a stream with valid member values, array and end record, so the fault under test
  // lies in the part passed in.
  auto body = [](Stream s) { return s.ref(3).null().byte(0).bools(3, {1, 0}).end().out; };
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // Each case expects its own message. The int length 0x40000000 matters because four bytes per
  // element makes 2^32, which wraps to 0 in 32-bit arithmetic and would then seem to fit the
  // input.
  const Case cases[] = {
      {"empty input", {}, "truncated"},
      {"another first record", Stream().byte(12).i32(2).str("x").out,
       "stream header record type is 12"},
      {"version 2.0", body(Stream().header(1, 2, 0).library().cls()), "version 2.0"},
      {"version 1.1", body(Stream().header(1, 1, 1).library().cls()), "version 1.1"},
      {"another class", body(Stream().header().library().cls(1, 2, "Game.LevelManager+Other")),
       "class name"},
      {"four members",
       body(Stream().header().library().cls(1, 2, "Game.LevelManager+LevelData", 4)), "4 members"},
      {"renamed member",
       body(Stream().header().library().cls(1, 2, "Game.LevelManager+LevelData", 3, "unlocked")),
       "member name"},
      {"list as an object",
       body(Stream().header().library().cls(1, 2, "Game.LevelManager+LevelData", 3, "unlock", 4)),
       "binary type of unlock"},
      {"stars as floats",
       body(Stream().header().library().cls(1, 2, "Game.LevelManager+LevelData", 3, "unlock", 7,
                                            11)),
       "element type of stars"},
      {"unknown library", body(Stream().header().library().cls(1, 5)), "unknown library 5"},
      {"flag byte 2",
       Stream().header().library().cls().ref(3).null().byte(2).bools(3, {1}).end().out,
       "isGameStartedFirstTime is 2"},
      {"list byte 255",
       Stream().header().library().cls().ref(3).null().byte(0).bools(3, {1, 255}).end().out,
       "array element is 255"},
      {"length beyond the input",
       Stream().header().library().cls().ref(3).null().byte(0).bools(3, {1}, 0x7fffffff).out,
       "truncated bool array"},
      {"int length beyond the input",
       Stream()
           .header()
           .library()
           .cls()
           .ref(3)
           .ref(4)
           .byte(0)
           .bools(3, {1})
           .byte(15)
           .i32(4)
           .i32(0x40000000)
           .byte(8)
           .out,
       "truncated int array"},
      {"negative length",
       Stream().header().library().cls().ref(3).null().byte(0).bools(3, {}, -1).end().out,
       "array length -1"},
      {"array of doubles",
       Stream()
           .header()
           .library()
           .cls()
           .ref(3)
           .null()
           .byte(0)
           .byte(15)
           .i32(3)
           .i32(0)
           .byte(6)
           .end()
           .out,
       "array element type 6"},
      {"dangling reference",
       Stream().header().library().cls().ref(8).null().byte(0).bools(3, {1}).end().out,
       "missing object 8"},
      {"list refers to an int array",
       Stream().header().library().cls().ref(3).null().byte(0).ints(3, {1}).end().out,
       "wrong type"},
      {"list refers to the record",
       Stream().header().library().cls().ref(1).null().byte(0).end().out, "missing object 1"},
      {"both members refer to one array",
       Stream().header().library().cls().ref(3).ref(3).byte(0).bools(3, {1}).end().out,
       "wrong type"},
      {"reference to id 0", Stream().header().library().cls().ref(0).null().byte(0).end().out,
       "reference to id 0"},
      {"root id names no record", body(Stream().header(9).library().cls()), "root id 9"},
      {"id used twice",
       Stream().header().library().cls().ref(2).null().byte(0).bools(2, {1}).end().out,
       "used twice"},
      {"unreferenced array",
       Stream().header().library().cls().null().null().byte(0).bools(3, {1}).end().out,
       "not referred to"},
      {"second class record", body(Stream().header().library().cls().ref(3).null().byte(0).cls(4)),
       "second class record"},
      {"string record", Stream().header().library().byte(6).i32(3).str("x").out,
       "unexpected record type 6"},
      {"member value as a string", Stream().header().library().cls().byte(6).i32(3).str("x").out,
       "value of unlock has record type 6"},
      {"no end record", Stream().header().library().cls().ref(3).null().byte(0).bools(3, {1}).out,
       "truncated record type"},
      {"no record at all", Stream().header().end().out, "without a LevelData object"},
      {"name length beyond the input", Stream().header().byte(12).i32(2).byte(0x20).out,
       "truncated library name"},
      {"name length of six bytes",
       Stream().header().byte(12).i32(2).byte(0xff).byte(0xff).byte(0xff).byte(0xff).byte(0x7f).out,
       "length of library name out of range"},
  };
  for (const Case& c : cases) {
    auto r = state::nrbf::decode(c.bytes);
    EXPECT_FALSE(r) << c.name;
    // Matching part of the message shows that the input was refused for the intended reason and
    // not because of some other mistake in the assembled bytes.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
  }
}

// Every truncation and every single-byte change of a golden file: the reader answers each without
// a fault (the sanitizer build reports any), never accepts a cut file, and ignores the library
// name's text.
TEST(Nrbf, DamagedFilesNeverCrashTheReader) {
  const LevelData golden =
      record({true, true, false, true, false}, std::vector<int32_t>{3, -7}, false);
  const Bytes file = state::nrbf::encode(golden);
  // Runs from the empty input up to one byte short of the file. Even the last cut must fail,
  // because it removes the end record.
  for (size_t n = 0; n < file.size(); ++n) {
    auto r = state::nrbf::decode(std::span(file.data(), n));
    EXPECT_FALSE(r) << "accepted the first " << n << " bytes";
  }
  // Comes to 23. The 1 assumes a one-byte length prefix, so it holds only while kLibraryName is
  // shorter than 128 characters.
  const size_t nameStart = 17 + 5 + 1;  // header, library record head, length prefix
  const size_t nameEnd = nameStart + state::nrbf::kLibraryName.size();
  int accepted = 0;
  Bytes m = file;
  for (size_t at = 0; at < file.size(); ++at) {
    for (int v = 0; v < 256; ++v) {
      if (uint8_t(v) == file[at]) continue;
      m[at] = uint8_t(v);
      auto r = state::nrbf::decode(m);
      // The range leaves out the length prefix, since changing that shifts everything after it.
      if (at >= nameStart && at < nameEnd) {
        EXPECT_TRUE(r) << "library name byte " << at;
        // EXPECT_TRUE does not stop the test, so this check keeps a refused input from being
        // dereferenced.
        if (r) {
          EXPECT_EQ(*r.data, golden);
        }
      }
      // Outside the name either answer is allowed, as a changed star value still makes a valid
      // file; what counts there is that decode returns.
      accepted += r ? 1 : 0;
    }
    // Puts the byte back so that every variant differs from the golden file in exactly one place.
    m[at] = file[at];
  }
  // Only the name's text, the star values, a flipped flag or list entry can survive a change.
  EXPECT_GT(accepted, 0);
}

}  // namespace
