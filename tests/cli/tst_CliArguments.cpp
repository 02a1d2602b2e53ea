// A command's options as vocora-cli reads them: the spellings each command lists and nothing
// else, values after a space or "=", and the first problem named in the user's terms.
#include "cli/unCliCommand.h"

#include <gtest/gtest.h>

namespace {

using CliTool::TCliArguments;

// export's options, plus a repeatable one with two spellings and a flag, as import has.
const std::vector<CliTool::TCliOption> cOptions = {
    {{QStringLiteral("--lang")}},
    {{QStringLiteral("-o"), QStringLiteral("--output")}},
    {{QStringLiteral("--name")}},
    {{QStringLiteral("--json")}, false},
};

QStringList Split(const char *AArguments)
{
    return QString::fromUtf8(AArguments).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(CliArguments, WellFormedArgumentsGiveTheirValues)
{
    // output: nullptr when -o is not given, so that the default shows.
    struct Case { const char *arguments; const char *positional; const char *lang; const char *output; };
    const Case cases[] = {
        {"a.vcp --lang c -o out.c", "a.vcp", "c", "out.c"},
        {"--lang=basic -o=out a.vcp", "a.vcp", "basic", "out"},
        {"--output out a.vcp -o last", "a.vcp", "", "last"},         // the last value counts
        {"a.vcp -o -", "a.vcp", "", "-"},                            // "-" as a value
        {"- a.vcp -o --lang", "- a.vcp", "", "--lang"},              // a value that looks like an option
        {"a.vcp --lang=", "a.vcp", "", nullptr},
        {"a.vcp --lang= --lang=x=y", "a.vcp", "x=y", nullptr},
    };
    for (const Case &c : cases) {
        const TCliArguments arguments(Split(c.arguments), cOptions);
        EXPECT_EQ(arguments.Error(), QString()) << c.arguments;
        EXPECT_EQ(arguments.Positional(), Split(c.positional)) << c.arguments;
        EXPECT_EQ(arguments.Value(QStringLiteral("--lang")), QString::fromUtf8(c.lang)) << c.arguments;
        EXPECT_EQ(arguments.Value(QStringLiteral("-o"), QStringLiteral("none")),
                  c.output ? QString::fromUtf8(c.output) : QStringLiteral("none"))
            << c.arguments;
    }
}

TEST(CliArguments, RepeatedOptionsAndFlags)
{
    const TCliArguments arguments(Split("--name a --json x --name=b --name c"), cOptions);
    ASSERT_EQ(arguments.Error(), QString());
    EXPECT_EQ(arguments.Values(QStringLiteral("--name")), Split("a b c"));
    EXPECT_TRUE(arguments.IsSet(QStringLiteral("--json")));
    EXPECT_FALSE(arguments.IsSet(QStringLiteral("--lang")));
    EXPECT_EQ(arguments.Positional(), Split("x"));
}

TEST(CliArguments, TheFirstProblemIsNamed)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a --bogus", "unknown option --bogus"},
        {"a --bogus=3 --lang", "unknown option --bogus"},
        {"a --lang", "--lang needs a value"},
        {"a -o x --output", "--output needs a value"},
        {"a --json=1", "--json takes no value"},
        // Only the listed spellings: no abbreviation, no other number of dashes, no cluster,
        // no end of options.
        {"a --o x", "unknown option --o"},
        {"a -lang c", "unknown option -lang"},
        {"a -ox", "unknown option -ox"},
        {"a --js", "unknown option --js"},
        {"-- a", "unknown option --"},
        {"a --help", "unknown option --help"},
    };
    for (const auto &[arguments, error] : cases)
        EXPECT_EQ(TCliArguments(Split(arguments), cOptions).Error(), QString::fromUtf8(error)) << arguments;
}
