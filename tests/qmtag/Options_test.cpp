/*
 * Tests qmtag::parseOptions, which turns an argument list into a command, tag members, input and
 * output file names and the appended flag. Member options accept `--name value` or `--name=value`
 * and may come before or after the file names. Any malformed command line throws UsageError.
 */
#include "qmtag/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qmtag::Command;
using qmtag::parseOptions;
using qmtag::UsageError;

namespace {

using Arguments = std::vector<std::string>;

TEST(QmtagOptions, SetTakesTheFourMembersInEitherFormAndTwoFiles) {
  const qmtag::Options options =
      parseOptions({"set", "--game", "123", "--locale=deu_deu", "--client-id", "1.2", "--injection",
                    "x=y", "in.exe", "out.exe"});
  EXPECT_EQ(options.command, Command::Set);
  // Each long option is stored under a one-letter key: --game as g, --locale as l, --client-id as
  // c, and --injection as i.
  const std::map<std::string, std::string> members = {
      {"g", "123"}, {"l", "deu_deu"}, {"c", "1.2"}, {"i", "x=y"}};
  EXPECT_EQ(options.members, members);
  EXPECT_EQ(options.input, "in.exe");
  EXPECT_EQ(options.output, "out.exe");

  const qmtag::Options get = parseOptions({"get", "file.exe"});
  EXPECT_EQ(get.command, Command::Get);
  EXPECT_EQ(get.input, "file.exe");
  // remove takes an input and an output file and no members.
  EXPECT_EQ(parseOptions({"remove", "a", "b"}).output, "b");
  // --help alone is accepted as a command.
  EXPECT_EQ(parseOptions({"--help"}).command, Command::Help);
  EXPECT_FALSE(options.appended);
}

TEST(QmtagOptions, SetTakesTheAppendedFormAndStampTheSameMembersAsSet) {
  // --appended takes no value and may precede the members.
  const qmtag::Options appended = parseOptions({"set", "--appended", "--game", "1", "a", "b"});
  EXPECT_TRUE(appended.appended);
  EXPECT_EQ(appended.input, "a");
  // stamp takes its options after the file names and in the = form, just as set does.
  const qmtag::Options stamp = parseOptions({"stamp", "a", "b", "--injection=x", "--game", "1"});
  EXPECT_EQ(stamp.command, Command::Stamp);
  const std::map<std::string, std::string> members = {{"g", "1"}, {"i", "x"}};
  EXPECT_EQ(stamp.members, members);
  EXPECT_EQ(stamp.output, "b");
  EXPECT_FALSE(stamp.appended);
}

TEST(QmtagOptions, RefusesMalformedCommandLines) {
  // Refused: no arguments, an unknown command, set or stamp without members, wrong file counts, an
  // option with a missing or empty value, a repeated member, an unknown option, and members given
  // to get. Also refused: --appended given with a value, twice, without members, or with any
  // command but set.
  const std::vector<Arguments> cases = {
      {},
      {"tag", "in", "out"},
      {"set", "in", "out"},
      {"set", "--game", "1", "in"},
      {"set", "--game", "1", "in", "out", "extra"},
      {"set", "--game"},
      {"set", "in", "out", "--game"},
      {"set", "--game=", "in", "out"},
      {"set", "--game", "1", "--game", "2", "in", "out"},
      {"set", "--colour", "red", "in", "out"},
      {"get"},
      {"get", "a", "b"},
      {"get", "--game", "1", "a"},
      {"remove", "a"},
      {"set", "--appended", "in", "out"},
      {"set", "--appended=yes", "--game", "1", "in", "out"},
      {"set", "--appended", "--appended", "--game", "1", "in", "out"},
      {"stamp", "in", "out"},
      {"stamp", "--appended", "--game", "1", "in", "out"},
      {"stamp", "--game", "1", "in"},
      {"get", "--appended", "a"},
      {"remove", "--appended", "a", "b"},
  };
  for (const Arguments& arguments : cases) {
    std::string line;
    for (const std::string& argument : arguments) {
      // The arguments are joined with spaces only to label the case in failure output.
      line += argument + " ";
    }
    SCOPED_TRACE(line);
    EXPECT_THROW(parseOptions(arguments), UsageError);
  }
}

} // namespace
