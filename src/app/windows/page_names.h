#pragma once
// The parameter pages' blocks by their own captions, in the window's language: one table for
// every message that names pages (the write-all's report, the backup's unread pages).

#include <QString>
#include <vector>

#include "device/register_map.h"

// "电机参数", "485通讯"; empty for a block that is no page's.
QString PageName(veltro9::RegisterBlock block);

// The backup's blocks in their order that are (in) or are not (!in) among `chosen`, worded as a
// list: "电机参数、系统参数", or "无".
QString ListedPages(const std::vector<veltro9::RegisterBlock>& chosen, bool in = true);
