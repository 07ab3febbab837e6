#pragma once

#include <gtest/gtest.h>

#include <string>

#include "freeimage/freeimage_library.h"

namespace tav::testing_support {

/// Binds FreeImage once before the first test of the program that includes this.
class TBindFreeImage : public testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
  }
};
// Inline: one registration however many test files include it.
[[maybe_unused]] inline testing::Environment* const kBindFreeImage =
    testing::AddGlobalTestEnvironment(new TBindFreeImage);

}  // namespace tav::testing_support
