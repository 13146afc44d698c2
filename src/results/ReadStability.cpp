#include "ReadStability.h"

ReadHold ReadStability::judge(ResultsFileRead& read, QByteArray& bytes) {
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
    if (read.lastLineUnended && changed && !ResultsText(bytes).isEmpty()) {
        // Cut after the last CR or LF: the lines before it are whole. With none, nothing but a
        // byte-order mark stays.
        const QByteArrayView text = ResultsText(bytes);
        const qsizetype markSize = bytes.size() - text.size();
        const char* lastBreak = LastByteBefore(text.data(), '\n', text.size());
        const qsizetype afterFeed = lastBreak ? lastBreak - text.data() + 1 : 0;
        if (const char* cr = LastByteBefore(text.data() + afterFeed, '\r', text.size() - afterFeed))
            lastBreak = cr;
        const qsizetype kept = lastBreak ? lastBreak - text.data() + 1 : 0;
        bytes.resize(markSize + kept);
        read.lastLineUnended = false;
        return ReadHold::UnendedLastLine;
    }
    return ReadHold::None;
}

PolledLoad LoadPolledResultsFile(ResultsLoader& loader, const QString& path, int firstMeasuredField,
                                 ReadStability& memory) {
    PolledLoad load;
    load.report = loader.load(path, firstMeasuredField, &memory, &load.hold);
    return load;
}
