// Small kernels that check a built program end to end: each writes a result
// that a test can compute on its own from the arguments.

// dst[i] = value for every work-item of a 1D launch.
__kernel void orvex_test_fill(__global uint *dst, uint value)
{
    dst[get_global_id(0)] = value;
}

// out[i] = a[i] * scale + b[i].
__kernel void orvex_test_scale_add(__global const float *a, __global const float *b, __global float *out, float scale)
{
    const size_t i = get_global_id(0);
    out[i] = a[i] * scale + b[i];
}

// dst[y * width + x] = (y << 16) | x over a 2D launch; items past the
// image (a rounded-up launch) write nothing.
__kernel void orvex_test_coords(__global uint *dst, uint width, uint height)
{
    const uint x = (uint)get_global_id(0);
    const uint y = (uint)get_global_id(1);
    if (x < width && y < height) {
        dst[y * width + x] = (y << 16) | x;
    }
}

// dst[i] = value after `rounds` rounds of busy work per item, then counts
// the item in *done: a kernel that finishes late on purpose, for checks of
// what waits for it. `zero` is 0; it keeps the busy work from being dropped
// as unused.
__kernel void orvex_test_slow_fill(__global uint *dst, __global uint *done, uint value, uint rounds, uint zero)
{
    const size_t i = get_global_id(0);
    uint v = (uint)i;
    for (uint k = 0; k < rounds; ++k) {
        v = v * 1664525u + 1013904223u;
    }
    dst[i] = value + (v & zero);
    atomic_inc(done);
}
