// The DOS program's runtime on the build host: the same checks that
// RUNTIME.COM runs under DOS.

#include <string>
#include <vector>

#include "dos/runtime_checks.h"
#include "gtest/gtest.h"

namespace {

// The report callback gets no context argument, so the failures are gathered here.
std::vector<std::string> failures;

void note_failure(const char* group, const char* what) {
  failures.push_back(std::string(group) + ": " + what);
}

struct Group {
  const char* name;
  runtime_checks::Counts (*run)(runtime_checks::Report);
};

class DosRuntime : public testing::TestWithParam<Group> {};

TEST_P(DosRuntime, ChecksPass) {
  // The list outlives a single test; without this, one group's failures would show up in the next.
  failures.clear();
  const runtime_checks::Counts counts = GetParam().run(note_failure);
  EXPECT_EQ(failures, std::vector<std::string>{});
  // A group that ran no check at all would also report no failures, so at least one pass is
  // required.
  EXPECT_GT(counts.passed, 0);
}

INSTANTIATE_TEST_SUITE_P(Groups, DosRuntime,
                         testing::Values(Group{"memory", runtime_checks::memory},
                                         Group{"division", runtime_checks::division},
                                         Group{"format", runtime_checks::format},
                                         Group{"command_tail", runtime_checks::command_tail}),
                         [](const testing::TestParamInfo<Group>& group) {
                           // Becomes part of the test's name, so gtest needs it to be unique and
                           // made of letters, digits and underscores.
                           return group.param.name;
                         });

}  // namespace
