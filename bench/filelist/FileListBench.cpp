// Cost of the list operations on large lists: adding entries (each takes a list-wide unique
// name), applying a format to every entry, merging, and removing half of the rows.
//
//   bench_filelist [entries...]      (default 500 2000 5000)

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "jobs/filelist/FileListModel.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"

namespace {

// Wall seconds taken by one call of work, on the steady clock.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds a fresh profile state and list per run. With sameName, every entry has the same source
// path; otherwise the paths run clip0.avi, clip1.avi and so on. This makes the unique naming face
// collisions in the first case only.
void Run(int count, bool sameName) {
    TFileOption current;
    current.Reset(false);
    current.FormatID = 1001;
    current.FileExt = ".mp4";
    current.FormatName = "MP4";
    current.Resolution = kKeepOriginal;
    TProfileState profiles;
    TFileListModel list(profiles);
    list.SetOutputPath("/out/");
    // current is captured by reference, so the later switch to ".mkv" reaches ApplyToEntries.
    list.SetApplyOptions([&](TFileOption& e) { ApplyOptions(current, e); });
    TFileOption source;
    source.Reset(true);
    source.SourceResolution = "1280x720";
    source.Duration = 60000000;

    const double add = Seconds([&] {
        for (int i = 0; i < count; ++i) {
            source.FileName =
                sameName ? QStringLiteral("/media/clip.avi") : QStringLiteral("/media/clip%1.avi").arg(i);
            list.AddEntry(source);
        }
    });
    // The new extension gives apply-all a change to push to every entry.
    current.FileExt = ".mkv";
    const double apply = Seconds([&] { list.ApplyToEntries(false); });
    // Every other row selected: the worst case for the selection's ranges.
    auto selectHalf = [&] {
        list.ClearSelection();
        // i steps by 2. For 5000 rows, that is 2500 single-row selections.
        for (int i = 0; i < count; i += 2) list.Select(list.index(i, 0));
    };
    const double select = Seconds(selectHalf);
    const double merge = Seconds([&] { list.MakeMergeGroup("/out/"); });
    // The selection is rebuilt, untimed, before the removal is measured.
    selectHalf();
    const double remove = Seconds([&] { list.RemoveSelected(); });
    std::printf(
        "%6d entries, %-9s add %7.3f s  apply-all %7.3f s  select half %7.3f s  merge half %7.3f s  "
        "remove half %7.3f s\n",
        count, sameName ? "same name" : "distinct", add, apply, select, merge, remove);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {500, 2000, 5000};
    for (int count : counts) {
        Run(count, false);
        Run(count, true);
    }
    return 0;
}
