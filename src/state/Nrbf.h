// The level-unlock record in the published binary object-serialization format (MS-NRBF), as the
// .NET binary formatter writes one object of class "Game.LevelManager+LevelData" with the
// members unlock (bool[]), stars (int[]) and isGameStartedFirstTime (bool).
//
// Stream written, in order: SerializationHeaderRecord (root 1, version 1.0), BinaryLibrary (id 2,
// the library name), ClassWithMembersAndTypes (id 1), the three member values (MemberReference
// or ObjectNull for each array, one inline byte for the bool), one ArraySinglePrimitive per
// non-null array (ids from 3 in member order), MessageEnd. With n levels, stars null and a
// library-name field of L bytes (length prefix included), that is 123 + L + n bytes.
//
// The reader takes exactly that shape, wherever the ids point and in whatever order the arrays
// come, with arrays also allowed inline as member values. It ignores the library name and every
// byte after MessageEnd, and rejects anything else with a message naming the offset. It never
// allocates more than the input can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/LevelData.h"

namespace state::nrbf {

// The library that defines the record's class: this game's own code library.
inline constexpr std::string_view kLibraryName =
    "DinoHunt.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kClassName = "Game.LevelManager+LevelData";

// The stream for `data`.
std::vector<uint8_t> encode(const LevelData& data, std::string_view libraryName = kLibraryName);

struct DecodeResult {
  std::optional<LevelData> data;  // set on success
  size_t size = 0;                // bytes up to and including MessageEnd (on success)
  std::string error;              // why the bytes were refused (on failure)
  explicit operator bool() const { return data.has_value(); }
};

// Reads one record from the start of `bytes`.
DecodeResult decode(std::span<const uint8_t> bytes);

}  // namespace state::nrbf
