// A three-reel slot machine. Each reel has a strip of symbols; a spin starts all three reels, stops each
// after its spin time (and no sooner than the stop delay after the reel before it) at a place drawn from
// the world's random, and then reports the result. The machine shows three rows: a reel's middle symbol is
// the one it stopped on, the top one the symbol before it on the strip and the bottom one the symbol after
// (the strips wrap).
//
// Events are messages to `listener`, in this order: "OnReelStart" (reel index) for each reel at the start;
// "OnReelFinished" (reel index) as each stops; then "OnTopRowMatch", "OnMiddleRowMatch" and
// "OnBottomRowMatch" for each counted row whose three symbols have the same value; "OnNoWin" when no
// counted row matched.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"

namespace pf {

struct SlotSymbol {
    PF_RECORD(SlotSymbol)
    int value = 0;  // symbols match when their values are equal
    std::string name;
    static void reflect(RecordBuilder<SlotSymbol>& r);
};

struct SlotReel {
    PF_RECORD(SlotReel)
    std::vector<SlotSymbol> strip;  // in order along the reel; at least one
    float spinTime = 2;             // seconds from the start of a spin until this reel stops
    static void reflect(RecordBuilder<SlotReel>& r);
};

class SlotMachine : public Component {
    PF_COMPONENT(SlotMachine)
  public:
    static constexpr int kReels = 3;

    std::vector<SlotReel> reels = std::vector<SlotReel>(kReels);  // exactly three
    float stopDelay = 0.5f;  // seconds at least between one reel stopping and the next
    // Which rows count as wins.
    bool countTopRow = true;
    bool countMiddleRow = true;
    bool countBottomRow = true;
    Ref<Object> listener;  // receives the events; none are sent without one
    // Played as 2-D one-shots when the world has audio: the start of a spin, each reel stopping, a win.
    AudioClipRef spinClip;
    AudioClipRef reelStopClip;
    AudioClipRef winClip;

    static void reflect(TypeBuilder<SlotMachine>& t);
    void update() override;

    // Starts the three reels; ignored while they spin (logged when the reels are not set up).
    void StartSpin();
    bool spinning() const { return spinning_; }

    // The symbols a reel shows (0..2); an empty symbol for a reel that does not exist or has no symbols.
    SlotSymbol topSymbol(int reel) const { return symbolAt(reel, -1); }
    SlotSymbol middleSymbol(int reel) const { return symbolAt(reel, 0); }
    SlotSymbol bottomSymbol(int reel) const { return symbolAt(reel, 1); }

  private:
    SlotSymbol symbolAt(int reel, int row) const;
    bool rowMatches(int row) const;
    void stopReel(int reel);
    void finish();
    void play(const AudioClipRef& clip);

    bool spinning_ = false;
    double spinStart_ = 0;                 // game time, seconds
    std::array<double, kReels> stopAt_{};  // seconds after the start
    std::array<int, kReels> shown_{};      // index of each reel's middle symbol
    std::array<int, kReels> landing_{};    // where each reel will stop
    int stopped_ = 0;                      // reels stopped in this spin
};

}  // namespace pf
