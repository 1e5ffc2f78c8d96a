#pragma once
// Integer result codes of the vector library and the beat tracker. Operations
// that can fail return one of these; 0 is success. None of them is ever turned
// into an exception: running out of memory leaves an operation as
// std::bad_alloc instead.

constexpr int kVynErrNone = 0;
constexpr int kVynErrMemory = 1000001;          // creating an object or buffer failed
constexpr int kVynErrNotEnoughData = 5000001;   // too little material (fewer than 4 onsets)
constexpr int kVynErrWrongState = 5000002;      // called in the wrong state
constexpr int kVynErrInvalidArgument = 5000003; // null pointer, size not allowed, foreign object
constexpr int kVynErrSampleRate = 5000004;      // sample rate below 11025 Hz
constexpr int kVynErrChannels = 5000005;        // channel count not positive, or above kVynMaxChannels
constexpr int kVynErrNoDownbeat = 9999999;      // the downbeat estimator found no downbeat

// The most channels an analyser is created for. Every multichannel buffer of
// the analysers grows with the count, so a count no real file has (a
// damaged header may claim 32767) is refused at creation rather than paid
// for in gigabytes.
constexpr int kVynMaxChannels = 64;
