/*
 * Gives each test a fresh temporary root, points XDG_DATA_HOME at it so the per-user data folder
 * lies inside, and removes the whole tree afterwards. Its helpers read, write and list files as
 * raw bytes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Points the per-user data home at a fresh temporary folder for one test.
class TempDataHome : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zc-state-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder; a null return fails the set-up.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    setenv("XDG_DATA_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during tear-down.
    std::filesystem::remove_all(root, ignored);
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> FileNamesIn(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::filesystem::path root;
};
