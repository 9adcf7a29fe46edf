// Advancing the world by many simulation steps at once, for the steps that fall
// due while the game was held up, with exactly the result of stepping one by one.
#pragma once

#include <cstdint>

// Runs up to `steps` simulation steps and returns how many it ran, at least one
// when `steps` is positive. The grid, every record and the balances end
// bit-identical to calling UpdateWorld that many times; nothing else is touched.
// `workLimit` bounds the work done one by one, in records stepped plainly or
// actions run singly on an amount both fed and drained: a crowded field then
// runs fewer steps per call rather than one long call.
int64_t FastForwardWorld(int64_t steps, int64_t workLimit);
