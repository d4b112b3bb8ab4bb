// The spaces a transform's translation can be given in (kTransform is 1).
#pragma once

class MSpace {
 public:
  enum Space { kInvalid = 0, kTransform = 1, kPreTransform = 2, kPostTransform = 3, kWorld = 4, kLast = 5,
               kObject = kPreTransform };
};
