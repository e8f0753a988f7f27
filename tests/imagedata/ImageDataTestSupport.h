// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageData.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace imagedatatest {

// A refresh queue that only records the order; nothing reads in the background.
class TRecordingQueue : public TImageDataRefreshQueue {
public:
    void Enqueue(TimageData *record, bool priority) override
    {
        std::lock_guard guard(Lock);
        const auto it = std::find(Records.begin(), Records.end(), record);
        if (it == Records.end()) {
            if (priority)
                Records.insert(Records.begin(), record);
            else
                Records.push_back(record);
        } else if (priority) {
            Records.erase(it);
            Records.insert(Records.begin(), record);
        }
    }
    void Dequeue(TimageData *record) override
    {
        std::lock_guard guard(Lock);
        Records.erase(std::remove(Records.begin(), Records.end(), record), Records.end());
    }
    std::vector<TimageData *> Snapshot()
    {
        std::lock_guard guard(Lock);
        return Records;
    }

    std::mutex Lock;
    std::vector<TimageData *> Records;
};

// A record read by a stand-in for the file reader that puts in what fill does.
inline std::unique_ptr<TimageData> MakeReadRecord(const std::function<void(TimageData &)> &fill)
{
    SetImageDataReadFunction([fill](TimageData &record) {
        fill(record);
        return true;
    });
    auto record = std::make_unique<TimageData>();
    record->Refresh(false);
    SetImageDataReadFunction(nullptr);
    return record;
}

} // namespace imagedatatest
