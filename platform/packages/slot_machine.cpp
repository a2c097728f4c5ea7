/*
 * Runs a spin whose outcome is settled at its start: StartSpin draws the landing places and
 * computes the stop times. After that update only compares elapsed game time with those times,
 * stopping the reels in index order. When the last one has stopped, finish compares the rows and
 * reports. The public symbol getters and the win check both read through symbolAt, so they agree
 * on what is shown.
 */
#include "platform/packages/slot_machine.h"

#include <algorithm>

#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {

void SlotSymbol::reflect(RecordBuilder<SlotSymbol>& r) {
    r.PF_FIELD(value).PF_FIELD(name);
}

void SlotReel::reflect(RecordBuilder<SlotReel>& r) {
    r.PF_FIELD(strip).PF_FIELD(spinTime);
}

void SlotMachine::reflect(TypeBuilder<SlotMachine>& t) {
    t.PF_FIELD(reels)
        .PF_FIELD(stopDelay)
        .PF_FIELD(countTopRow)
        .PF_FIELD(countMiddleRow)
        .PF_FIELD(countBottomRow)
        .PF_FIELD(listener)
        .PF_FIELD(spinClip)
        .PF_FIELD(reelStopClip)
        .PF_FIELD(winClip)
        .PF_OP(StartSpin);
}

SlotSymbol SlotMachine::symbolAt(int reel, int row) const {
    if (reel < 0 || reel >= kReels || reel >= static_cast<int>(reels.size())) return {};
    const auto& strip = reels[reel].strip;
    int n = static_cast<int>(strip.size());
    if (n == 0) return {};
    // The second modulo handles the row above index 0, as % keeps the sign: with 5 symbols, shown
    // 0 and row -1 give (-1 + 5) % 5 = 4, the last symbol.
    return strip[((shown_[reel] + row) % n + n) % n];
}

// Here row is an offset from the middle (-1, 0, 1), not the 0..2 index finish loops over.
bool SlotMachine::rowMatches(int row) const {
    int v = symbolAt(0, row).value;
    return symbolAt(1, row).value == v && symbolAt(2, row).value == v;
}

void SlotMachine::play(const AudioClipRef& clip) {
    if (!clip) return;
    if (AudioSystem* audio = AudioSystem::of(world())) audio->playOneShot2D(clip);
}

void SlotMachine::StartSpin() {
    if (spinning_) return;
    bool ready = static_cast<int>(reels.size()) == kReels;
    for (int i = 0; ready && i < kReels; ++i) ready = !reels[i].strip.empty();
    if (!ready) {
        logGuard("SlotMachine on '" + object().name() + "' needs three reels, each with at least one symbol");
        return;
    }
    // Set before any message goes out, so a listener calling StartSpin from "OnReelStart" is
    // ignored.
    spinning_ = true;
    stopped_ = 0;
    spinStart_ = world().time().time;
    for (int i = 0; i < kReels; ++i) {
        landing_[i] = world().random().range(0, static_cast<int>(reels[i].strip.size()));
        double own = std::max(0.f, reels[i].spinTime);
        // Stop times never decrease with the reel index, which update relies on. Three spin times
        // of 2 s with a delay of 0.5 s stop at 2, 2.5 and 3 s.
        stopAt_[i] = i == 0 ? own : std::max(own, stopAt_[i - 1] + std::max(0.f, stopDelay));
    }
    play(spinClip);
    static const Op kStart("OnReelStart");
    for (int i = 0; i < kReels; ++i) world().send(listener, kStart, i);
}

void SlotMachine::update() {
    if (!spinning_) return;
    // One long frame can pass several stop times; the loop then stops all the reels that are due,
    // still in order.
    double elapsed = world().time().time - spinStart_;
    while (spinning_ && stopped_ < kReels && elapsed >= stopAt_[stopped_]) stopReel(stopped_++);
    if (spinning_ && stopped_ == kReels) finish();
}

void SlotMachine::stopReel(int reel) {
    // The shown symbol changes before the message, so a listener asking for it gets the new one.
    shown_[reel] = landing_[reel];
    play(reelStopClip);
    static const Op kFinished("OnReelFinished");
    world().send(listener, kFinished, reel);
}

// The machine is idle again before the result goes out, so a listener may start the next spin from it.
void SlotMachine::finish() {
    spinning_ = false;
    static const Op kRows[3] = {"OnTopRowMatch", "OnMiddleRowMatch", "OnBottomRowMatch"};
    static const Op kNoWin("OnNoWin");
    const bool counts[3] = {countTopRow, countMiddleRow, countBottomRow};
    // Several rows can match in one spin: each sends its own message, but the win clip plays once.
    bool won = false;
    for (int row = 0; row < 3; ++row)
        if (counts[row] && rowMatches(row - 1)) {
            won = true;
            world().send(listener, kRows[row]);
        }
    if (won)
        play(winClip);
    else
        world().send(listener, kNoWin);
}

}  // namespace pf
