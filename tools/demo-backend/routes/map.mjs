// Endpoints of the map pages.
export default [];
