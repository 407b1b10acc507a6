// Kernels of the dispatch tests. Each writes what it received where the test
// reads it back through the host's own mapping of the shared memory.

// One argument of every kind, in kind order, reported into out:
// out[0..5] the scalars widened to 64 bits (the float by its bits),
// out[6] the image's third texel, out[7] whether the null buffer arrived
// as null, out[8] the first word of the buffer passed by handle.
__kernel void all_kinds(__global ulong *out, __global const uint *byHandle, int i32, uint u32, long i64, float f32,
                        short i16, ulong u64, __read_only image1d_buffer_t image, __global uint *none)
{
    out[0] = (ulong)(long)i32;
    out[1] = u32;
    out[2] = (ulong)i64;
    out[3] = as_uint(f32);
    out[4] = (ulong)(long)i16;
    out[5] = u64;
    out[6] = read_imageui(image, 2).x;
    out[7] = none == 0;
    out[8] = byHandle[0];
}

// The launch geometry as the kernel sees it, written by the first work-item.
__kernel void geometry(__global ulong *out)
{
    if (get_global_id(0) == 0 && get_global_id(1) == 0) {
        out[0] = get_work_dim();
        out[1] = get_global_size(0);
        out[2] = get_global_size(1);
        out[3] = get_local_size(0);
        out[4] = get_local_size(1);
    }
}

// out[i] = value + i for every work-item.
__kernel void fill(__global uint *out, uint value)
{
    size_t i = get_global_id(0);
    out[i] = value + (uint)i;
}
