// settings layer
