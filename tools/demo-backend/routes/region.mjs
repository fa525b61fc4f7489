// Endpoints of the region pages.
export default [];
