// Reads a catalogue, a folder of files embedded as one array, from C++17: a
// file found by name as views of its bytes, every file in name order, and
// the files of one folder. Header-only and without allocation, over
// <datatools/catalogue.h>; bytes() is a std::span<const std::byte> where the
// library has std::span (C++20).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#if defined(__has_include)
#if __has_include(<version>)
#include <version>
#endif
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

#include "catalogue.h"

namespace datatools {

// One file: views into the catalogue, valid as long as its array.
class file {
  public:
    explicit file(const datatools_file& entry) noexcept : entry_(entry) {}

    std::string_view name() const noexcept { return std::string_view(entry_.name); }
    // The bytes as characters; data() is followed by a 0 byte, a C string for a text file.
    std::string_view text() const noexcept
    {
        return std::string_view(reinterpret_cast<const char*>(entry_.data), entry_.size);
    }
#if defined(__cpp_lib_span)
    std::span<const std::byte> bytes() const noexcept
    {
        return std::span<const std::byte>(reinterpret_cast<const std::byte*>(entry_.data), entry_.size);
    }
#endif
    std::size_t size() const noexcept
    {
        return entry_.size;
    }
    // 32 bytes: the SHA-256 of the file's bytes.
    const unsigned char* sha256() const noexcept
    {
        return entry_.sha256;
    }

  private:
    datatools_file entry_;
};

// Files by their place in name order, taken as values.
class file_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = file;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = file;

    file_iterator() noexcept = default;
    file_iterator(const void* catalogue, std::size_t index) noexcept : catalogue_(catalogue), index_(index) {}

    file operator*() const noexcept
    {
        datatools_file entry;
        datatools_at(catalogue_, index_, &entry);
        return file(entry);
    }
    file_iterator& operator++() noexcept
    {
        ++index_;
        return *this;
    }
    // A value, as an iterator's r++ gives.
    file_iterator operator++(int) noexcept  // NOLINT(cert-dcl21-cpp)
    {
        file_iterator before = *this;
        ++index_;
        return before;
    }
    bool operator==(const file_iterator& other) const noexcept { return index_ == other.index_; }
    bool operator!=(const file_iterator& other) const noexcept { return index_ != other.index_; }

  private:
    const void* catalogue_ = nullptr;
    std::size_t index_ = 0;
};

// A run of files in name order: the whole catalogue, or one folder's.
class file_list {
  public:
    file_list(file_iterator first, file_iterator last, std::size_t count) noexcept
        : first_(first), last_(last), count_(count)
    {
    }
    file_iterator begin() const noexcept { return first_; }
    file_iterator end() const noexcept { return last_; }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

  private:
    file_iterator first_;
    file_iterator last_;
    std::size_t count_;
};

class catalogue {
  public:
    // The catalogue's array, by the name its header declares.
    explicit catalogue(const void* array) noexcept
        : bytes_(static_cast<const unsigned char*>(array)), count_(datatools_count(array))
    {
    }

    std::size_t size() const noexcept { return count_; }
    file_iterator begin() const noexcept { return file_iterator(bytes_, 0); }
    file_iterator end() const noexcept { return file_iterator(bytes_, count_); }

    // The file of exactly this name: its hash found by a binary search over
    // the lookup table, then the names of that hash compared.
    std::optional<file> find(std::string_view name) const noexcept
    {
        const std::uint64_t hash = datatools_catalogue_hash(name.data(), name.size());
        const unsigned char* const lookup = bytes_ + datatools_catalogue_u64(bytes_ + DATATOOLS_CATALOGUE_AT_LOOKUP);
        for (std::size_t at = datatools_catalogue_first_hash(bytes_, count_, hash); at < count_; ++at) {
            const unsigned char* const record = lookup + at * DATATOOLS_CATALOGUE_LOOKUP_SIZE;
            if (datatools_catalogue_u64(record + DATATOOLS_CATALOGUE_LOOKUP_HASH) != hash)
                break;
            const auto index =
                static_cast<std::size_t>(datatools_catalogue_u64(record + DATATOOLS_CATALOGUE_LOOKUP_INDEX));
            if (name_at(index) == name) {
                datatools_file entry;
                datatools_at(bytes_, index, &entry);
                return file(entry);
            }
        }
        return std::nullopt;
    }

    // The files below a folder, in name order: those whose names begin with
    // the folder's name and a '/' ("web" and "web/" alike); "" gives all.
    file_list list(std::string_view folder) const noexcept
    {
        if (!folder.empty() && folder.back() == '/')
            folder.remove_suffix(1);
        if (folder.empty())
            return file_list(begin(), end(), count_);
        // Names below the folder sort together: the first not before
        // "folder/", up to the first after every name that begins with it.
        const std::size_t first = first_where(folder, false);
        const std::size_t last = first_where(folder, true);
        return file_list(file_iterator(bytes_, first), file_iterator(bytes_, last), last - first);
    }

  private:
    std::string_view name_at(std::size_t index) const noexcept
    {
        const unsigned char* entry = datatools_catalogue_entry(bytes_, index);
        return std::string_view(
            reinterpret_cast<const char*>(bytes_ + datatools_catalogue_u64(entry + DATATOOLS_CATALOGUE_ENTRY_NAME)),
            static_cast<std::size_t>(datatools_catalogue_u64(entry + DATATOOLS_CATALOGUE_ENTRY_NAME_SIZE)));
    }

    // Whether name sorts before "folder/" (past_folder false), or before or
    // among the names that begin with "folder/" (past_folder true).
    static bool before(std::string_view name, std::string_view folder, bool past_folder) noexcept
    {
        const std::size_t common = name.size() < folder.size() ? name.size() : folder.size();
        const int order = common == 0 ? 0 : std::memcmp(name.data(), folder.data(), common);
        if (order != 0)
            return order < 0;
        if (name.size() <= folder.size())
            return true;  // the folder's name or a start of it: before "folder/"
        const auto next = static_cast<unsigned char>(name[folder.size()]);
        return past_folder ? next <= '/' : next < '/';
    }

    std::size_t first_where(std::string_view folder, bool past_folder) const noexcept
    {
        std::size_t low = 0;
        std::size_t high = count_;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before(name_at(middle), folder, past_folder))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    const unsigned char* bytes_;
    std::size_t count_;
};

}  // namespace datatools
