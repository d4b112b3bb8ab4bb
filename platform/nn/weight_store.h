// Repacked weights shared between nets. A fully connected layer runs on its weights transposed
// (input-major); every net loaded from the same weight memory shares one transposed copy, so
// several nets of one network cost the cache no more than one. The weight memory must stay
// unchanged while a net loaded from it exists (the contract of Net::load_model).
#pragma once

#include <memory>

namespace kinolyt::nn {

// The out x in row-major matrix at `rows`, transposed to in x out.
std::shared_ptr<const float[]> shared_transposed(const float* rows, int out, int in);

}  // namespace kinolyt::nn
