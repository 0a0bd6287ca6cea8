#pragma once
// A disk that goes bad partway through a write: while a FailingDisk lives,
// the file at path takes only the given number of bytes more through
// pwrite, and every write after them fails with EIO, put-backs too. Link
// tests/common/DiskFaults.cpp into the test program that uses it: it stands
// in for pwrite (and passes every other write through).

#include <cstddef>
#include <string>

namespace qm::test {

class FailingDisk {
public:
    FailingDisk(const std::string& path, size_t bytes);
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    bool Armed() const;     // false when path could not be looked at
    size_t Failed() const;  // writes that failed so far
};

}  // namespace qm::test
