# Sources of src/imaging.
