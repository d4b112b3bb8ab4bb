/* The shared library is assembled from the static libraries of the SDK's folders; its exported
 * functions are those listed in KinolytSDK_DataRead.map. This unit only gives the target a
 * source of its own. */
typedef int kinolyt_library_entry_unit;
