// Endpoints of the community pages.
export default [];
