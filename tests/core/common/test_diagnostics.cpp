/*
 * Checks where diagnostic sends its lines. By default each call writes its text as UTF-8 with a
 * newline to standard output, or to standard error when asked. setDiagnosticSink diverts both
 * streams to one function, returns the sink it replaces, and goes back to the streams when given
 * null.
 */
#include "common/Diagnostics.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace pendrel;

TEST(Diagnostics, WritesOnePlainLinePerCallToTheChosenStream)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    diagnostic(QStringLiteral("Application Directory:-/tmp/ä"));
    diagnostic(QStringLiteral("second"));
    diagnostic(QStringLiteral("start failed"), DiagnosticStream::Error);
    const std::string error = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, "Application Directory:-/tmp/\xc3\xa4\nsecond\n");
    EXPECT_EQ(error, "start failed\n");
}

TEST(Diagnostics, AReplacedSinkTakesEveryLineUntilTheStreamsAreRestored)
{
    std::vector<std::pair<DiagnosticStream, QString>> lines;
    const DiagnosticSink before =
        setDiagnosticSink([&lines](DiagnosticStream stream, const QString &line) {
            lines.emplace_back(stream, line);
        });
    // An empty result means that no sink was set before and lines went to the streams.
    EXPECT_FALSE(before);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    diagnostic(QStringLiteral("one"));
    diagnostic(QStringLiteral("two"), DiagnosticStream::Error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lines, (std::vector<std::pair<DiagnosticStream, QString>>{
                         {DiagnosticStream::Output, QStringLiteral("one")},
                         {DiagnosticStream::Error, QStringLiteral("two")}}));

    // The sink holds a reference to the local vector, so it has to be taken out before the test
    // ends.
    EXPECT_TRUE(setDiagnosticSink(nullptr));
    testing::internal::CaptureStdout();
    diagnostic(QStringLiteral("three"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "three\n");
    EXPECT_EQ(lines.size(), 2u);
}
