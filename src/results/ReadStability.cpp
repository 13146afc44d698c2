#include "ReadStability.h"

ReadHold ReadStability::judge(ResultsFileRead& read) {
    const std::optional<FileStamp> previous = m_previous;
    m_previous.reset();
    if (!read.ok) {
        switch (read.failure) {
        case ReadFailure::Busy:
            return ReadHold::Locked;
        case ReadFailure::Changing:
            return ReadHold::ChangedDuringRead;
        default:
            return ReadHold::None;
        }
    }
    m_previous = read.stamp;

    // Judged against what the board shows, not the previous poll: a rewrite caught twice at
    // two different lengths is still not the file.
    if (m_takenSize && read.stamp.size < *m_takenSize &&
        (!previous || previous->size != read.stamp.size))
        return ReadHold::Shrunk;
    m_takenSize = read.stamp.size;

    // Without a previous poll nothing shows that the writer is done with the line.
    const bool changed = !previous || *previous != read.stamp;
    if (read.lastLineUnended && changed && !read.lines.isEmpty()) {
        read.lines.removeLast();
        read.lastLineUnended = false;
        return ReadHold::UnendedLastLine;
    }
    return ReadHold::None;
}

PolledLoad LoadPolledResultsFile(const QString& path, bool firstLoad, QStringList& resultLines,
                                 GroupListModel& groups, FieldGridModel& grid,
                                 ReadStability& memory) {
    ResultsFileRead read = ReadResultsFile(path);
    PolledLoad load;
    load.hold = memory.judge(read);
    if (!read.ok || load.hold == ReadHold::Shrunk) {
        load.report.failure = read.failure;
        load.report.error = read.error;
        return load;
    }
    load.report = LoadResultsLines(read.lines, firstLoad, resultLines, groups, grid);
    return load;
}
