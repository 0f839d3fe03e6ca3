// Opening a screen in a shown window, offscreen, in the process's CPU time:
// once with the navigator's transition, the event loop running it in real
// time to its last frame, and once with the transition ended at once, which
// leaves showing the screen and painting it. The transition's own cost is the
// first less the second; both openings run in each iteration, each going
// first every other time, so that both meet the same load. Measured for the
// home screen with 20 account cards and for the account setup form, each
// built beforehand (building a screen is not part of opening it), over the
// home screen at the window's first size. The time column is the
// transition's own CPU time; printed at the end are the medians beside the
// goal.

#include "BenchApp.h"
#include "routes/AppPages.h"
#include "themes/AppTheme.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QEventLoop>
#include <QVariantAnimation>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::bench;

namespace {

constexpr double goalMilliseconds = 25;
const QString prebuiltRoute = QStringLiteral("/prebuilt");

double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The app's routes, and one more that hands out a screen built beforehand.
class Screens {
public:
    Screens() : navigator(routes())
    {
        navigator.resize(1200, 800);
        navigator.show();
        navigator.push(QStringLiteral("/home"));
        settle();
    }

    // Builds the screen of `route`, pushes it and, with `animated`, runs the
    // event loop until its transition has ended, or else ends the transition
    // at once; then paints what is left to paint and takes the screen off
    // again. The CPU time from the push to the last paint, or a negative one
    // when no transition started.
    double open(const QString &route, bool animated)
    {
        _prebuilt = AppPages::routes().at(route)(navigator);
        const double start = processCpuMilliseconds();
        navigator.push(prebuiltRoute);
        // The navigator's own; the screen's controls may run theirs.
        QVariantAnimation *transition = nullptr;
        for (auto *animation :
             navigator.findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
            if (animation->state() == QAbstractAnimation::Running)
                transition = animation;
        }
        if (!transition)
            return -1;
        if (animated) {
            QEventLoop loop;
            QObject::connect(transition, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            transition->setCurrentTime(transition->duration());
        }
        QCoreApplication::processEvents();
        const double spent = processCpuMilliseconds() - start;
        navigator.pop();
        settle();
        return spent;
    }

    Navigator navigator;

private:
    RouteTable routes()
    {
        RouteTable table = AppPages::routes();
        table[prebuiltRoute] = [this](Navigator &) { return std::exchange(_prebuilt, nullptr); };
        return table;
    }

    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QWidget *_prebuilt = nullptr;
};

void BM_Transition(benchmark::State &state, const char *route)
{
    StoreWithAccounts store(20);
    Screens screens;
    const QString name = QString::fromLatin1(route);
    // One opening of each kind first, so that caches filled once per process
    // (fonts, styles) are not part of the figures.
    screens.open(name, true);
    screens.open(name, false);
    std::vector<double> with, without, transition;
    bool animatedFirst = true;
    for (auto _ : state) {
        const double first = screens.open(name, animatedFirst);
        const double second = screens.open(name, !animatedFirst);
        const double animated = animatedFirst ? first : second;
        const double atOnce = animatedFirst ? second : first;
        animatedFirst = !animatedFirst;
        if (animated < 0 || atOnce < 0) {
            state.SkipWithError("no transition started");
            break;
        }
        with.push_back(animated);
        without.push_back(atOnce);
        transition.push_back(animated - atOnce);
        state.SetIterationTime(std::max(0.0, transition.back()) / 1e3);
    }
    state.counters["with_ms"] = median(with);
    state.counters["without_ms"] = median(without);
    state.counters["transition_ms"] = median(transition);
}
BENCHMARK_CAPTURE(BM_Transition, home_20_cards, "/home")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transition, setup_form, "/setup")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The console output, then each screen's median figures beside the goal.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            _lines.push_back({run.run_name.function_name, run.counters.at("transition_ms"),
                              run.counters.at("with_ms"), run.counters.at("without_ms")});
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time of one transition, median (goal: at most %.0f ms):\n",
                    goalMilliseconds);
        for (const Line &line : _lines)
            std::printf("  %-28s %6.1f ms (opening the screen: %.1f ms with it, %.1f ms "
                        "without)\n",
                        line.name.c_str(), line.transition, line.with, line.without);
    }

private:
    struct Line {
        std::string name;
        double transition, with, without;
    };
    std::vector<Line> _lines;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AppTheme::apply(application, ThemeKind::Light);
    registerQuietServices();
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
