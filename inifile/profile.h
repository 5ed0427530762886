#pragma once

#include "platform/textcodec.h"

#include <QString>
#include <optional>

namespace corvana {

// Private-profile (INI) files, following the conventions of the profile functions that
// settings files of this kind were written with:
// - section and key names match without regard to letter case;
// - blanks around a key and its value are not part of them, and one pair of matching
//   quotes around a value is removed; values that need it are written quoted, so any
//   value without a line break reads back exactly as written;
// - lines starting with ';' are comments; everything the writer does not touch is kept.
// - lines end at CR LF, LF or a lone CR; each line is read as UTF-8 when valid, otherwise
//   as Latin-1; the lines the writer makes are UTF-8 and every other line keeps its bytes.

// Larger settings files are not read: they cost seconds at every start and Open.
inline constexpr qint64 kMaxProfileSize = 1 << 20;

// Why file cannot serve as a profile file (it is not a regular file, or it is larger than
// kMaxProfileSize), in words for the user; nothing when it can, or does not exist. Such a
// file is neither read nor written.
std::optional<QString> ProfileFileProblem(const QString& file);

// The stored value, or nothing when the file, the section or the key is missing, or the
// file has a problem.
std::optional<QString> GetProfileString(const QString& section, const QString& key,
                                        const QString& file);
// The same for a file of any size (the program's own shortcut file, which holds a whole
// address), its lines read in the given encoding or else as above.
std::optional<QString> GetProfileString(const QString& section, const QString& key,
                                        const QString& file,
                                        const std::optional<TextEncoding>& encoding,
                                        qint64 maxSize);

// Sets key to value in section, creating the file and the section when needed. The file is
// replaced whole or not at all. Refuses (returns false) an empty key and any section, key or
// value that holds a line break, since it would corrupt the file. A key already holding
// the value, written as this would write it, leaves the file untouched.
bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& file);

} // namespace corvana
