#pragma once

#include <string>

class TCustomDecoder;

// The log's description of the file open in decoder: the last video stream's codec, size, frame
// rate and length, then the last audio stream's codec, rate, channels and length.
std::string DescribeMedia(TCustomDecoder& decoder);
