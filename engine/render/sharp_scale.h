#pragma once
// Enlarges a picture of 32-bit pixels (four 8-bit channels, in any order) to any larger size
// with sharp pixels: every source pixel becomes a block of whole output pixels, and only the
// output pixels that a block's edge crosses mix the two pixels by how much of each they cover.
// That is what a whole-number enlargement with nearest pixels followed by one smooth reduction
// gives, made in one pass; at a whole-number ratio it is the nearest-pixel enlargement exactly.
#include <cstdint>
#include <vector>

namespace kelp {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const PixelRect&) const = default;
};

class SharpScaler {
  public:
    /// Prepares for pictures of srcW x srcH made dstW x dstH; false (and nothing to scale)
    /// unless the output is at least as large as the source on both axes.
    bool Configure(int srcW, int srcH, int dstW, int dstH);
    bool configured() const { return !cols_.empty(); }

    /// Writes the part `area` (output pixels, clipped to the output) of the enlarged picture:
    /// `src` and `dst` point at the pictures' top-left pixels, pitches count pixels.
    void Scale(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch,
               PixelRect area);

    /// The output pixels that the source pixels in `source` show on (or partly on).
    PixelRect OutputOf(PixelRect source) const;

  private:
    // For each output column or row: the source pixel it starts in and the weight (0..256) of
    // the next source pixel in it.
    struct Tap {
        int first;
        std::uint32_t weight;
    };
    static std::vector<Tap> Taps(int src, int dst);

    int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
    std::vector<Tap> cols_, rows_;
    std::vector<std::uint32_t> lineA_, lineB_;  // source rows enlarged across
};

}  // namespace kelp
