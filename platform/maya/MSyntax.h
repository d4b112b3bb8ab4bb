// A command's argument syntax. The stand-in passes arguments through as texts; a syntax object
// carries nothing.
#pragma once

class MSyntax {};
