# Sources of src/platform/gui.
