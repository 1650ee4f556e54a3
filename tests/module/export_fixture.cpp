/* A library for testing check_exports.sh: the start-up routine, plus
** whatever one extra export the build asks for. */
extern "C" {

#ifndef WITHOUT_START_UP
void _INIT__QUELLANS(void) {}
#endif

#ifdef EXTRA_FUNCTION
void extra_function(void) {}
#endif

#ifdef EXTRA_DATA
int extra_data = 1;
#endif
}
