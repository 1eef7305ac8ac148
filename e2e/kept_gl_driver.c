/* Mesa's software driver under its own name, loaded never to be unloaded:
   Mesa finds this library first (LIBGL_DRIVERS_PATH) and takes the real
   driver's entry point from it. */
#include <dlfcn.h>
#include <stddef.h>

typedef const void* (*GetExtensions)(void);

const void* __driDriverGetExtensions_swrast(void) {
    void* driver = dlopen(VOPA_MESA_DRIVER, RTLD_NOW | RTLD_NODELETE);
    GetExtensions get = driver ? (GetExtensions)dlsym(driver, "__driDriverGetExtensions_swrast") : NULL;
    return get ? get() : NULL;
}
