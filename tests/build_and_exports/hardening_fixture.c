/* A shared library small enough to build in every way the hardening check
 * tells apart: a local array (stack protector) filled by a copy whose
 * destination size the compiler knows (fortified call). */
#include <stdio.h>
#include <string.h>

int fixture_copy(char *out, size_t out_size, const char *in, size_t n)
{
    char local[64];
    memcpy(local, in, n);
    local[sizeof local - 1] = '\0';
    return snprintf(out, out_size, "%s", local);
}

#ifdef FIXTURE_TEXT_RELOCATION
/* An absolute address inside the code: the loader has to write into the
 * text segment to fill it in. */
int fixture_data;
__asm__(".text\n.balign 8\nfixture_text_reference:\n.quad fixture_data\n");
#endif
