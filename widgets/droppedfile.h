#pragma once

#include <QMimeData>
#include <QUrl>

namespace corvana {

// The first local file of a drop, or empty when it holds none.
inline QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace corvana
