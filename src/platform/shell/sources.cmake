# Sources of src/platform/shell.
