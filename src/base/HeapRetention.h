#pragma once

// The C library keeps freed memory for later use. With picture-sized buffers freed on many
// threads, a batch of thousands of files would hold hundreds of megabytes it no longer needs.

// At start, before any thread: big blocks (decoded pictures) come from the system and go back to
// it when freed (a fixed threshold; glibc raises it after the first big free, and the blocks then
// stay in its heaps), and the threads share as many heaps as there are processors.
void LimitHeapRetention();
// After a batch: gives the free pages of every heap back to the system.
void ReturnFreedMemory();
